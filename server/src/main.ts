// npm start -- [--mode stand-in|team] [--config FILE] [--port N] [--database URL | --db FILE]
//                [--allow-origin ORIGIN]... [--dev-routes]
// URL: "postgres://user:password@host:port/name", "sqlite:/path/file.db" or a file path. Prefer
// TESSEL_DATABASE_URL for an address with a password: a command line is visible to every user.
// Settings also come from TESSEL_* variables and a JSON file (README "Running it for a team").
// TESSEL_FANOUT_URL="redis://..." or "postgres://..." joins the other instances sharing
// the storage (environment or file: the address may hold a password).
import { loadSettings } from "./config/load.ts";
import { ConfigError, type Settings } from "./config/settings.ts";
import { log, safeDatabaseUrl } from "./logger.ts";
import { startService } from "./service.ts";

function fail(message: string): never {
  console.error(`server: ${message}`);
  process.exit(2);
}

let settings: Settings;
try {
  settings = loadSettings(process.argv.slice(2), process.env);
} catch (err) {
  if (err instanceof ConfigError) fail(err.message);
  throw err;
}
log.setLevel(settings.logLevel);

try {
  const service = await startService({ settings });
  // Scripts read this line to learn the port when it was chosen by the system.
  if (settings.mode === "stand-in") console.log(`server listening on ${service.url}`);
  log.info("server listening", {
    url: service.url,
    mode: settings.mode,
    publicUrls: settings.publicUrls,
    database: safeDatabaseUrl(settings.database),
  });
  const stop = () => {
    log.info("server stopping");
    void service.close().then(() => process.exit(0));
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
} catch (err) {
  fail(`could not start: ${(err as Error).message}`);
}
