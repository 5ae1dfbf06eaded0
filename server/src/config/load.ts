// Reads the settings from the command line, TESSEL_CONFIG / --config (a JSON file) and
// TESSEL_* variables. The mode is settled first because the defaults depend on it.
import { readFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { ConfigError, applyEnv, applyFile, checkSettings, defaultSettings, type Mode, type Settings } from "./settings.ts";

export const USAGE = `usage: npm start -- [--mode stand-in|team] [--config FILE] [--port N]
                    [--database URL | --db FILE] [--allow-origin ORIGIN]... [--dev-routes]`;

function readConfigFile(path: string): unknown {
  let raw: string;
  try {
    raw = readFileSync(path, "utf8");
  } catch (err) {
    throw new ConfigError(`${path}: cannot be read (${(err as NodeJS.ErrnoException).code ?? (err as Error).message})`);
  }
  try {
    return JSON.parse(raw);
  } catch (err) {
    throw new ConfigError(`${path}: is not valid JSON (${(err as Error).message})`);
  }
}

function modeOf(value: unknown, where: string): Mode {
  if (value === "team" || value === "stand-in") return value;
  throw new ConfigError(`${where}: must be "team" or "stand-in", got ${JSON.stringify(value)}`);
}

export function loadSettings(argv: string[], env: Record<string, string | undefined>): Settings {
  let parsed;
  try {
    parsed = parseArgs({
      args: argv,
      options: {
        "mode": { type: "string" },
        "config": { type: "string" },
        "port": { type: "string" },
        "database": { type: "string" },
        "db": { type: "string" },
        "allow-origin": { type: "string", multiple: true },
        "dev-routes": { type: "boolean" },
      },
      strict: true,
    });
  } catch (err) {
    throw new ConfigError(`${(err as Error).message}\n${USAGE}`);
  }
  const cli = parsed.values;
  const configPath = cli.config ?? env.TESSEL_CONFIG;
  const file = configPath ? readConfigFile(configPath) : undefined;
  const fileMode = file && typeof file === "object" ? (file as Record<string, unknown>).mode : undefined;

  let mode: Mode = "stand-in";
  if (fileMode !== undefined) mode = modeOf(fileMode, `${configPath}: "mode"`);
  if (env.TESSEL_MODE !== undefined) mode = modeOf(env.TESSEL_MODE, "environment TESSEL_MODE");
  if (cli.mode !== undefined) mode = modeOf(cli.mode, "--mode");

  const s = defaultSettings(mode);
  if (file !== undefined) applyFile(s, file, configPath!);
  applyEnv(s, env);
  s.mode = mode;
  if (cli.port !== undefined) {
    if (!/^\d+$/.test(cli.port) || Number(cli.port) > 65535) {
      throw new ConfigError(`--port: must be a whole number from 0 to 65535, got "${cli.port}"`);
    }
    s.port = Number(cli.port);
  }
  if (cli.database !== undefined && cli.db !== undefined) throw new ConfigError("give --database or --db, not both");
  const database = cli.database ?? cli.db;
  if (database !== undefined) s.database = database === ":memory:" ? "sqlite::memory:" : database;
  if (cli["allow-origin"]) s.allowedOrigins.push(...cli["allow-origin"]);
  if (cli["dev-routes"]) s.devRoutes = true;
  checkSettings(s);
  return s;
}
