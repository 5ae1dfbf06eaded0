import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { request } from "node:http";
import { describe, it } from "node:test";
import WebSocket from "ws";
import { signIn, useService } from "./helpers.ts";

const ctx = useService({ extraOrigins: ["http://localhost:5987"] });
const dev = useService({ devRoutes: true });

/** A raw request, so the Host header can be anything a browser could be made to send. */
function rawRequest(
  base: string,
  path: string,
  headers: Record<string, string>,
  method = "GET",
  body?: string,
): Promise<{ status: number; headers: Record<string, string | string[] | undefined>; body: string }> {
  const url = new URL(path, base);
  return new Promise((resolve, reject) => {
    const req = request({ host: url.hostname, port: url.port, path: url.pathname + url.search, method, headers }, (res) => {
      let text = "";
      res.on("data", (d) => (text += d));
      res.on("end", () => resolve({ status: res.statusCode!, headers: res.headers, body: text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

/** Opens a document socket with the given extra headers; the HTTP status it was refused with, or "open". */
function openSocket(base: string, token: string, headers: Record<string, string>): Promise<number | "open"> {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${base.replace("http", "ws")}/ws/document/h1/77?token=${token}`, { headers });
    ws.once("open", () => {
      ws.close();
      resolve("open");
    });
    ws.once("unexpected-response", (_req, res) => resolve(res.statusCode!));
    ws.once("error", reject);
  });
}

describe("service", () => {
  it("listens on loopback only and reports health", async () => {
    assert.equal((ctx.svc.server.address() as { address: string }).address, "127.0.0.1");
    const res = await fetch(`${ctx.svc.url}/health`);
    const version = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")).version;
    assert.deepEqual(await res.json(), { status: "healthy", version, database: "ok" });
  });

  it("answers unknown paths with 404 and wrong methods with 405, as JSON", async () => {
    const missing = await fetch(`${ctx.svc.url}/nope`);
    assert.equal(missing.status, 404);
    assert.deepEqual(await missing.json(), { error: "Not found" });
    const wrong = await fetch(`${ctx.svc.url}/health`, { method: "POST" });
    assert.equal(wrong.status, 405);
  });
});

describe("who may reach the service", () => {
  // DNS rebinding: a page of evil.example whose name now resolves to 127.0.0.1.
  it("answers only the host names it is addressed by, on its own port", async () => {
    const port = ctx.svc.port;
    const cases: [string, number][] = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`LOCALHOST:${port}`, 200],
      [`evil.example:${port}`, 403],
      ["evil.example", 403],
      [`127.0.0.1:${port + 1}`, 403],
      ["127.0.0.1", 403],
      [`127.0.0.1:${port}.evil.example`, 403],
    ];
    for (const [host, status] of cases) {
      const res = await rawRequest(ctx.svc.url, "/health", { host });
      assert.equal(res.status, status, host);
    }
    const token = await signIn(ctx.svc.url, "rebound");
    const me = await rawRequest(ctx.svc.url, "/auth/me", { host: `evil.example:${port}`, authorization: `Bearer ${token}` });
    assert.equal(me.status, 403);
    assert.ok(!me.body.includes("rebound"));
  });

  it("lets exactly the app's origin and configured ones call with credentials", async () => {
    const preflight = (origin: string) =>
      fetch(`${ctx.svc.url}/auth/me`, {
        method: "OPTIONS",
        headers: { origin, "access-control-request-method": "GET", "access-control-request-headers": "authorization" },
      });
    for (const origin of ["app://localhost", "http://localhost:5987"]) {
      const res = await preflight(origin);
      assert.equal(res.status, 204, origin);
      assert.equal(res.headers.get("access-control-allow-origin"), origin);
      assert.equal(res.headers.get("access-control-allow-credentials"), "true");
      assert.match(res.headers.get("access-control-allow-headers")!, /authorization/);
    }
    const refused = [
      "http://127.0.0.1:4000",
      "http://localhost:5988",
      "https://localhost:5987",
      "https://example.com",
      "http://localhost.example.com",
      "app://evil",
      "app://localhost.evil",
      "null",
    ];
    for (const origin of refused) {
      const res = await preflight(origin);
      assert.equal(res.status, 403, origin);
      assert.equal(res.headers.get("access-control-allow-origin"), null);
    }
    const simple = await fetch(`${ctx.svc.url}/health`, { headers: { origin: "app://localhost" } });
    assert.equal(simple.headers.get("access-control-expose-headers"), "x-workos-session");
  });

  it("does not act on a request from a foreign page even when it needs no preflight", async () => {
    // A form-encoded POST is a "simple" request: the browser sends it, cookie and all,
    // and only hides the answer. Signing out must not happen.
    const token = await signIn(ctx.svc.url, "victim");
    const signout = await fetch(`${ctx.svc.url}/auth/signout`, {
      method: "POST",
      headers: { "origin": "http://127.0.0.1:4000", "cookie": `tessel_session=${token}`, "content-type": "text/plain" },
    });
    assert.equal(signout.status, 403);
    const me = await fetch(`${ctx.svc.url}/auth/me`, { headers: { authorization: `Bearer ${token}` } });
    assert.equal(me.status, 200, "the session survives");
  });

  it("opens document sockets only for the app's origin and its own host names", async () => {
    const token = await signIn(ctx.svc.url, "socketeer");
    const port = ctx.svc.port;
    const cases: [Record<string, string>, number | "open"][] = [
      [{}, "open"],
      [{ origin: "app://localhost" }, "open"],
      [{ origin: "http://localhost:5987" }, "open"],
      [{ origin: "http://127.0.0.1:4000" }, 403],
      [{ origin: "https://evil.example" }, 403],
      [{ origin: "app://localhost", host: `evil.example:${port}` }, 403],
    ];
    for (const [headers, outcome] of cases) {
      assert.equal(await openSocket(ctx.svc.url, token, headers), outcome, JSON.stringify(headers));
    }
  });
});

describe("development helpers", () => {
  const helpers: [string, string, string?][] = [
    ["POST", "/dev/sign-in", JSON.stringify({ user: "erin" })],
    ["GET", "/dev/logs"],
    ["POST", "/dev/document/x1/agent-edit", JSON.stringify({ text: "hi" })],
  ];

  it("are not served unless the service was started for development", async () => {
    for (const [method, path, body] of helpers) {
      const res = await fetch(`${ctx.svc.url}${path}`, { method, body });
      assert.equal(res.status, 404, `${method} ${path}`);
    }
  });

  it("hand out a working session when started for development, and reject bad bodies", async () => {
    const r = await fetch(`${dev.svc.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "erin" }) });
    const { token } = (await r.json()) as { token: string };
    assert.equal((await fetch(`${dev.svc.url}/auth/me`, { headers: { authorization: `Bearer ${token}` } })).status, 200);
    assert.equal((await fetch(`${dev.svc.url}/dev/sign-in`, { method: "POST", body: "{}" })).status, 400);
    assert.equal((await fetch(`${dev.svc.url}/dev/logs`)).status, 200);
  });
});
