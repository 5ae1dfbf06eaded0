import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { useService } from "./helpers.ts";

const ctx = useService();

describe("service", () => {
  it("listens on loopback only and reports health", async () => {
    assert.equal((ctx.svc.server.address() as { address: string }).address, "127.0.0.1");
    const res = await fetch(`${ctx.svc.url}/health`);
    assert.deepEqual(await res.json(), { status: "healthy", version: "devservice" });
  });

  it("answers unknown paths with 404 and wrong methods with 405, as JSON", async () => {
    const missing = await fetch(`${ctx.svc.url}/nope`);
    assert.equal(missing.status, 404);
    assert.deepEqual(await missing.json(), { error: "Not found" });
    const wrong = await fetch(`${ctx.svc.url}/health`, { method: "POST" });
    assert.equal(wrong.status, 405);
  });

  it("lets the shell's origin and loopback pages call with credentials, and no one else", async () => {
    const preflight = (origin: string) =>
      fetch(`${ctx.svc.url}/auth/me`, {
        method: "OPTIONS",
        headers: { origin, "access-control-request-method": "GET", "access-control-request-headers": "authorization" },
      });
    for (const origin of ["app://localhost", "http://localhost:5987", "http://127.0.0.1:4000"]) {
      const res = await preflight(origin);
      assert.equal(res.status, 204, origin);
      assert.equal(res.headers.get("access-control-allow-origin"), origin);
      assert.equal(res.headers.get("access-control-allow-credentials"), "true");
      assert.match(res.headers.get("access-control-allow-headers")!, /authorization/);
    }
    for (const origin of ["https://example.com", "http://localhost.example.com", "app://evil"]) {
      const res = await preflight(origin);
      assert.equal(res.status, 403, origin);
      assert.equal(res.headers.get("access-control-allow-origin"), null);
    }
    const simple = await fetch(`${ctx.svc.url}/health`, { headers: { origin: "app://localhost" } });
    assert.equal(simple.headers.get("access-control-expose-headers"), "x-workos-session");
  });
});
