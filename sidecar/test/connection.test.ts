import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { test } from "node:test";
import { agentEnv } from "../src/agent/agentEnv";
import { Connection, statusFromCli } from "../src/agent/connection";
import { classifyAgentError, isConnectionLost } from "../src/agent/friendlyErrors";
import { checkApiKey } from "../src/agent/keyCheck";
import { configFromEnv } from "../src/config";
import { BUNDLE, Sidecar, tempDir } from "./harness";

const observed = JSON.parse(readFileSync(new URL("./fixtures/cli-error-texts.json", import.meta.url), "utf8")).texts as Record<string, string>;

test("the program's real failure texts become texts with a way forward inside the app", () => {
  const expected: Record<string, [string, RegExp]> = {
    "no key": ["not_connected", /^The agent is not connected yet\. Open “Connect the agent”/],
    "401 authentication_error": ["refused_key", /^Claude refused the API key or sign-in\. Open “Connect the agent”/],
    "403 permission_error": ["refused_key", /^Claude refused the API key/],
    "429 rate_limit_error": ["usage_limit", /^Your Claude usage limit has been reached/],
    "529 overloaded_error": ["overloaded", /^Claude is overloaded or unavailable/],
    "502 from a gateway": ["overloaded", /^Claude is overloaded or unavailable/],
    "connection dropped": ["offline", /^Claude could not be reached\. Check your internet connection/],
    "connection refused": ["offline", /^Claude could not be reached/],
  };
  assert.deepEqual(Object.keys(expected).sort(), Object.keys(observed).sort(), "every collected text has a row");
  for (const [name, [kind, text]] of Object.entries(expected)) {
    const got = classifyAgentError(observed[name]);
    assert.equal(got.kind, kind, name);
    assert.match(got.message, text, name);
    assert.ok(got.message.endsWith(`(${observed[name]})`), `${name}: the raw text stays at the end`);
    assert.doesNotMatch(got.message.slice(0, got.message.indexOf(" (")), /terminal|run `claude`/, name);
  }
  assert.deepEqual(
    ["not_connected", "refused_key", "offline", "usage_limit"].map((k) => isConnectionLost(k as never)),
    [true, true, false, false],
  );
});

test("connection status: keys and cloud settings from the environment, else the program's own sign-in", async () => {
  const cfg = (env: Record<string, string>) => configFromEnv({ CLAUDE_CLI_PATH: process.execPath, ...env });
  const cliSays: string[] = [];
  const cli = (answer: object) => async (_c: string, args: string[]) => {
    cliSays.push(args.join(" "));
    return JSON.stringify(answer);
  };
  const notAsked = async () => assert.fail("auth status must not run when the environment answers");
  const cases: Array<[string, Connection, object]> = [
    ["stored key", new Connection(cfg({ TESSEL_AGENT_API_KEY: "sk-ant-secret-wxyz" }), notAsked), { connected: true, method: "app_key", key_ending: "wxyz" }],
    ["bedrock", new Connection(cfg({ CLAUDE_CODE_USE_BEDROCK: "1" }), notAsked), { connected: true, method: "cloud_provider", provider: "bedrock" }],
    ["token", new Connection(cfg({ ANTHROPIC_AUTH_TOKEN: "t" }), notAsked), { connected: true, method: "environment_token" }],
    ["signed out", new Connection(cfg({}), cli({ loggedIn: false, authMethod: "none", apiProvider: "firstParty" })), { connected: false, method: null }],
    ["account", new Connection(cfg({}), cli({ loggedIn: true, authMethod: "claude.ai", apiProvider: "firstParty" })), { connected: true, method: "account" }],
    ["unreadable answer", new Connection(cfg({}), async () => "oops"), { connected: false, method: null }],
  ];
  const saved = { ...process.env };
  for (const k of ["ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX"]) delete process.env[k];
  try {
    for (const [name, connection, want] of cases) {
      // The environment the agent would get decides, so the config's own variables must be in it.
      if (name === "bedrock") process.env.CLAUDE_CODE_USE_BEDROCK = "1";
      if (name === "token") process.env.ANTHROPIC_AUTH_TOKEN = "t";
      const s = await connection.status();
      delete process.env.CLAUDE_CODE_USE_BEDROCK;
      delete process.env.ANTHROPIC_AUTH_TOKEN;
      for (const [k, v] of Object.entries(want)) assert.deepEqual(s[k as keyof typeof s], v, `${name}: ${k}`);
    }
  } finally {
    process.env = saved;
  }
  assert.deepEqual(cliSays, ["auth status", "auth status"]);

  const c = new Connection(cfg({ TESSEL_AGENT_API_KEY: "sk-ant-secret-wxyz" }));
  c.lost("Claude refused the API key");
  assert.deepEqual(await c.status(), { connected: false, method: "app_key", key_ending: "wxyz", provider: null, problem: "Claude refused the API key" });
  c.working();
  assert.equal((await c.status()).connected, true);
  assert.deepEqual(statusFromCli({ loggedIn: true, authMethod: "api_key", apiKeySource: "ANTHROPIC_API_KEY" }).method, "environment_key");
});

test("the agent's environment: the stored key wins, the base address is passed, background traffic is off", () => {
  const env = agentEnv(configFromEnv({ TESSEL_AGENT_API_KEY: "k-new", TESSEL_AGENT_BASE_URL: "http://127.0.0.1:9" }), {
    ANTHROPIC_AUTH_TOKEN: "old",
    TESSEL_AGENT_API_KEY: "k-new",
    PATH: "/bin",
  });
  assert.equal(env.ANTHROPIC_API_KEY, "k-new");
  assert.equal(env.ANTHROPIC_AUTH_TOKEN, undefined);
  assert.equal(env.TESSEL_AGENT_API_KEY, undefined, "the shell's variable is not passed on under its own name");
  assert.equal(env.ANTHROPIC_BASE_URL, "http://127.0.0.1:9");
  assert.equal(env.CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC, "1");
  assert.equal(env.PATH, "/bin");
});

async function stand_in(handler: (req: IncomingMessage, res: ServerResponse) => void) {
  const server = createServer(handler);
  await new Promise<void>((r) => server.listen(0, "127.0.0.1", r));
  return { url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, close: () => server.close() };
}

test("checking a key: one minimal request, and a clear text for each way it can fail", async () => {
  const seen: Array<{ key: unknown; body: any }> = [];
  const json = (status: number, type: string, message: string) => (res: ServerResponse) =>
    res.writeHead(status, { "content-type": "application/json" }).end(JSON.stringify({ type: "error", error: { type, message } }));
  const answers: Record<string, (res: ServerResponse, req: IncomingMessage) => void> = {
    "sk-good": (res) => res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ id: "m", content: [] })),
    "sk-busy": json(429, "rate_limit_error", "slow down"),
    "sk-bad": json(401, "authentication_error", "invalid x-api-key"),
    "sk-nope": json(403, "permission_error", "not allowed"),
    "sk-proxy": (res) => res.writeHead(502, { "content-type": "text/html" }).end("<html>Bad Gateway</html>"),
    "sk-drop": (_res, req) => req.socket.destroy(),
  };
  const api = await stand_in((req, res) => {
    let raw = "";
    req.on("data", (d) => (raw += d));
    req.on("end", () => {
      seen.push({ key: req.headers["x-api-key"], body: JSON.parse(raw) });
      answers[String(req.headers["x-api-key"])](res, req);
    });
  });
  try {
    const cases: Array<[string, string | true, RegExp?]> = [
      ["sk-good", true],
      ["sk-busy", true],
      ["sk-bad", "refused", /^Claude refused this key \(invalid x-api-key\)/],
      ["sk-nope", "refused", /not allowed/],
      ["sk-proxy", "gateway", /proxy or gateway .* answered 502/],
      ["sk-drop", "offline", /could not be reached at http:\/\/127\.0\.0\.1/],
    ];
    for (const [key, want, text] of cases) {
      const r = await checkApiKey(key, `${api.url}/`);
      if (want === true) assert.deepEqual(r, { ok: true }, key);
      else {
        assert.equal(r.ok, false, key);
        if (!r.ok) {
          assert.equal(r.reason, want, key);
          assert.match(r.message, text!, key);
          assert.ok(!r.message.includes(key), "the key is never repeated in a message");
        }
      }
    }
    assert.equal(seen.length, cases.length, "one request per check");
    assert.equal(seen[0].body.max_tokens, 1);
    const refused = await checkApiKey("sk-good", "http://127.0.0.1:1");
    assert.equal(refused.ok ? "" : refused.reason, "offline");
  } finally {
    api.close();
  }
});

test("the sidecar answers get_agent_status and checks a key in a process of its own", { timeout: 30_000 }, async () => {
  const sc = new Sidecar(tempDir(), {}, { TESSEL_AGENT_API_KEY: "sk-ant-stored-abcd" });
  const r = await sc.response(sc.request("get_agent_status", {}));
  assert.deepEqual(r.result, { connected: true, method: "app_key", key_ending: "abcd", provider: null, problem: null });
  await sc.close();
  assert.doesNotMatch(sc.stderr, /sk-ant-stored/);

  const api = await stand_in((req, res) => {
    req.resume();
    const ok = req.headers["x-api-key"] === "sk-ant-typed-wxyz";
    res
      .writeHead(ok ? 200 : 401, { "content-type": "application/json" })
      .end(JSON.stringify(ok ? { content: [] } : { error: { message: "invalid x-api-key" } }));
  });
  try {
    const check = (key: string) =>
      new Promise<string>((resolve, reject) =>
        execFile(
          process.execPath,
          [BUNDLE, "--check-key"],
          { env: { PATH: process.env.PATH, TESSEL_AGENT_API_KEY: key, TESSEL_AGENT_BASE_URL: api.url } },
          (err, out) => (err ? reject(err) : resolve(out)),
        ),
      );
    assert.deepEqual(JSON.parse(await check("sk-ant-typed-wxyz")), { ok: true });
    assert.equal(JSON.parse(await check("sk-ant-wrong")).reason, "refused");
  } finally {
    api.close();
  }
});
