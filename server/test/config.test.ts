// Settings from the command line, a JSON file and TESSEL_* variables, and how a bad
// value stops the start.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { loadSettings } from "../src/config/load.ts";
import { ConfigError } from "../src/config/settings.ts";

const dir = mkdtempSync(join(tmpdir(), "tessel-config-"));
after(() => rmSync(dir, { recursive: true, force: true }));
const file = (name: string, text: string) => {
  const path = join(dir, name);
  writeFileSync(path, text);
  return path;
};

describe("settings", () => {
  it("layer defaults, the file, the environment and the command line in that order", () => {
    const path = file(
      "team.json",
      JSON.stringify({
        mode: "team",
        port: 9000,
        publicUrls: ["https://docs.example.com/"],
        signInLimit: { perAccount: 4 },
        allowedOrigins: ["app://localhost", "https://web.example.com"],
      }),
    );
    const s = loadSettings(["--config", path, "--port", "9100"], {
      TESSEL_PORT: "9050",
      TESSEL_SIGN_IN_LIMIT_WINDOW_MINUTES: "30",
      TESSEL_ALLOWED_HOSTS: "127.0.0.1:9100, Metrics.local",
      TESSEL_API_URL: "http://elsewhere", // another program's variable, not ours
    });
    assert.equal(s.mode, "team");
    assert.equal(s.port, 9100);
    assert.deepEqual(s.publicUrls, ["https://docs.example.com"]);
    assert.deepEqual(s.signInLimit, { perAddress: 20, perAccount: 4, windowMinutes: 30 });
    assert.deepEqual(s.allowedHosts, ["127.0.0.1:9100", "metrics.local"]);
    assert.deepEqual(s.allowedOrigins, ["app://localhost", "https://web.example.com"]);
    assert.equal(s.database, "sqlite:./tessel.db");
    assert.equal(s.logLevel, "info");

    const standIn = loadSettings(["--db", ":memory:", "--dev-routes"], {});
    assert.deepEqual([standIn.mode, standIn.host, standIn.port, standIn.database, standIn.devRoutes], ["stand-in", "127.0.0.1", 0, "sqlite::memory:", true]);
  });

  const team = { TESSEL_MODE: "team", TESSEL_PUBLIC_URLS: "https://docs.example.com" };
  const bad: [string, string[], Record<string, string>, RegExp][] = [
    ["port out of range", [], { ...team, TESSEL_PORT: "70000" }, /^environment TESSEL_PORT: must be a whole number from 0 to 65535, got "70000"$/],
    ["port not a number", ["--port", "80a"], {}, /^--port: must be a whole number/],
    ["unknown mode", ["--mode", "prod"], {}, /^--mode: must be "team" or "stand-in"/],
    ["team without a public address", [], { TESSEL_MODE: "team" }, /^publicUrls: team mode needs the address/],
    ["public address with a path", [], { ...team, TESSEL_PUBLIC_URLS: "https://docs.example.com/app" }, /must be a bare origin/],
    ["public address not an address", [], { ...team, TESSEL_PUBLIC_URLS: "docs.example.com" }, /is not an address like https:\/\/docs\.example\.com/],
    ["bad boolean", [], { ...team, TESSEL_SIGN_UP: "yes" }, /^environment TESSEL_SIGN_UP: must be true or false, got "yes"$/],
    [
      "unknown TESSEL_ setting is not ours to refuse",
      [],
      { ...team, TESSEL_SESION_DAYS: "3", TESSEL_SESSION_DAYS: "0" },
      /TESSEL_SESSION_DAYS: must be a whole number from 1 to 365/,
    ],
    ["bad log level", [], { ...team, TESSEL_LOG_LEVEL: "loud" }, /one of debug, info, warn, error/],
    ["dev routes in team mode", ["--dev-routes"], team, /^--dev-routes: the \/dev\/ helpers are not available in team mode$/],
    ["stand-in on another address", [], { TESSEL_HOST: "0.0.0.0" }, /the stand-in listens on 127\.0\.0\.1 only/],
    [
      "a provider without a client id",
      [],
      { ...team, TESSEL_OIDC_ISSUER: "https://id.example.com" },
      /^oidc: a provider needs both its issuer and a client id$/,
    ],
    ["a provider over plain http", [], { ...team, TESSEL_OIDC_ISSUER: "http://id.example.com", TESSEL_OIDC_CLIENT_ID: "x" }, /must be an https:\/\/ address/],
    ["unknown command-line option", ["--prot", "1"], {}, /Unknown option '--prot'[\s\S]*usage:/],
  ];
  for (const [name, argv, env, message] of bad) {
    it(`refuses ${name}`, () => {
      assert.throws(
        () => loadSettings(argv, env),
        (e: unknown) => e instanceof ConfigError && message.test(e.message),
      );
    });
  }

  it("names the file and the key of a bad file", () => {
    const cases: [string, RegExp][] = [
      ["{ not json", /team-bad\.json: is not valid JSON/],
      ["[1]", /must hold one JSON object/],
      ['{"mode":"team","publicUrls":["https://a.example"],"sessionDay":3}', /unknown setting "sessionDay" \(known: mode, host/],
      ['{"mode":"team","publicUrls":"https://a.example","maxImageBytes":"big"}', /"maxImageBytes": must be a whole number from 1024/],
    ];
    for (const [text, message] of cases) {
      const path = file("team-bad.json", text);
      assert.throws(
        () => loadSettings(["--config", path], {}),
        (e: unknown) => e instanceof ConfigError && message.test(e.message),
        text,
      );
    }
    assert.throws(() => loadSettings([], { TESSEL_CONFIG: join(dir, "missing.json") }), /missing\.json: cannot be read \(ENOENT\)/);
  });
});

describe("the server program", () => {
  const run = (args: string[], env: Record<string, string>) =>
    new Promise<{ code: number | null; out: string; err: string; child: ReturnType<typeof spawn> }>((resolve) => {
      const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts", ...args], {
        cwd: new URL("..", import.meta.url),
        env: { PATH: process.env.PATH!, ...env },
      });
      let out = "";
      let err = "";
      child.stdout.on("data", (d) => {
        out += d;
        // A started team server: stop it once it said where it listens.
        if (out.includes('"msg":"server listening"')) child.kill("SIGTERM");
      });
      child.stderr.on("data", (d) => (err += d));
      child.on("exit", (code) => resolve({ code, out, err, child }));
    });

  it("stops with status 2 and the reason on a bad setting", async () => {
    const r = await run([], { TESSEL_MODE: "team" });
    assert.equal(r.code, 2);
    assert.match(r.err, /^server: publicUrls: team mode needs the address/);
  });

  it("names an unreachable database without its password", async () => {
    const r = await run([], {
      TESSEL_MODE: "team",
      TESSEL_PUBLIC_URLS: "https://docs.example.com",
      TESSEL_DATABASE_URL: "postgres://tessel:hunter2@127.0.0.1:1/tessel",
    });
    assert.equal(r.code, 2);
    assert.match(r.err, /^server: could not start: cannot open the database postgres:\/\/tessel:\[redacted\]@127\.0\.0\.1:1\/tessel: /);
    assert.ok(!r.err.includes("hunter2") && !r.out.includes("hunter2"));
  });

  it("starts a team server from the environment and logs JSON lines without secrets", async () => {
    const db = join(dir, "team.db");
    const r = await run([], {
      TESSEL_MODE: "team",
      TESSEL_PORT: "0",
      TESSEL_PUBLIC_URLS: "https://docs.example.com",
      TESSEL_DATABASE_URL: `sqlite:${db}`,
    });
    const lines = r.out
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l) as Record<string, unknown>);
    const listening = lines.find((l) => l.msg === "server listening")!;
    assert.equal(listening.level, "info");
    assert.ok(!Number.isNaN(Date.parse(String(listening.time))));
    assert.equal(listening.mode, "team");
    assert.match(String(listening.url), /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.deepEqual(Object.keys(listening).slice(0, 3), ["time", "level", "msg"]);
  });
});
