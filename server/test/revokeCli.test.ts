// The operator's way to end every session of an account on a running team server.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, it } from "node:test";
import { promisify } from "node:util";
import { CHALLENGE } from "./helpers.ts";

const dir = mkdtempSync(join(tmpdir(), "tessel-revoke-"));
const cwd = new URL("..", import.meta.url);
const env = {
  PATH: process.env.PATH!,
  TESSEL_MODE: "team",
  TESSEL_PORT: "0",
  TESSEL_PUBLIC_URLS: "http://docs.example.test",
  TESSEL_DATABASE_URL: `sqlite:${join(dir, "team.db")}`,
};
const server = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], { cwd, env });
after(() => {
  server.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
});

const listening = new Promise<string>((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => {
    out += d;
    const m = /"msg":"server listening","url":"(http:\/\/127\.0\.0\.1:\d+)"/.exec(out);
    if (m) resolve(m[1]!);
  });
  server.once("exit", (code) => reject(new Error(`server ended with ${code}`)));
});

const revoke = (email: string) =>
  promisify(execFile)(process.execPath, ["--import", "tsx", "src/accounts/revokeCli.ts", email], { cwd, env }).then(
    (r) => ({ code: 0, out: r.stdout, err: r.stderr }),
    (e: { code: number; stdout: string; stderr: string }) => ({ code: e.code, out: e.stdout, err: e.stderr }),
  );

it("ends every session of the account while the server runs, and names an unknown address", async () => {
  const base = await listening;
  // fetch cannot set Host; the server answers its public name only, so go by raw HTTP.
  const { request } = await import("node:http");
  const call = (method: string, path: string, headers: Record<string, string>, body?: string) =>
    new Promise<{ status: number; location?: string }>((resolve, reject) => {
      const url = new URL(path, base);
      const req = request({ host: url.hostname, port: url.port, path, method, headers: { host: "docs.example.test", ...headers } }, (res) => {
        res.resume();
        res.on("end", () => resolve({ status: res.statusCode!, location: res.headers.location }));
      });
      req.on("error", reject);
      req.end(body);
    });
  const form = new URLSearchParams({
    redirect_uri: "http://127.0.0.1:50123/callback",
    desktop: "1",
    code_challenge: CHALLENGE,
    code_challenge_method: "S256",
    name: "Rev Oked",
    email: "rev@example.com",
    password: "correct horse battery",
  }).toString();
  const formType = { "content-type": "application/x-www-form-urlencoded" };
  const tokens: string[] = [];
  for (const path of ["/auth/signup", "/auth/login"]) {
    const a = await call("POST", path, formType, form);
    assert.equal(a.status, 303);
    tokens.push(new URL(a.location!).searchParams.get("token")!);
  }
  for (const t of tokens) assert.equal((await call("GET", "/auth/me", { authorization: `Bearer ${t}` })).status, 200);

  const done = await revoke("REV@example.com");
  assert.equal(done.code, 0, done.err);
  assert.equal(done.out.trim(), "ended 2 sessions of rev@example.com");
  for (const t of tokens) assert.equal((await call("GET", "/auth/me", { authorization: `Bearer ${t}` })).status, 401);

  const unknown = await revoke("nobody@example.com");
  assert.equal(unknown.code, 1);
  assert.match(unknown.err, /^revoke-sessions: no account has the address nobody@example\.com/);
});
