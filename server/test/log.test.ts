import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { signIn, useService } from "./helpers.ts";

const ctx = useService({ devRoutes: true });
const post = (path: string, body: unknown, headers: Record<string, string> = {}) =>
  fetch(`${ctx.svc.url}${path}`, {
    method: "POST",
    headers: { "content-type": "application/json", ...headers },
    body: typeof body === "string" ? body : JSON.stringify(body),
  });
const logs = async (sessionId: string) => ((await (await fetch(`${ctx.svc.url}/dev/logs?sessionId=${sessionId}`)).json()) as { logs: any[] }).logs;

const entry = (message: string, sessionId: string, level = "info") => ({
  level,
  message,
  metadata: { timestamp: 1 },
  timestamp: "2026-12-13T00:00:00.000Z",
  sessionId,
});

describe("log shipping", () => {
  it("keeps single and batched entries in arrival order, with the sender", async () => {
    const token = await signIn(ctx.svc.url, "logger");
    assert.deepEqual(await (await post("/api/log", entry("one", "s1"))).json(), { success: true });
    const batch = await post(
      "/api/log/batch",
      { logs: [entry("two", "s1", "warn"), entry("three", "s1", "error")] },
      {
        authorization: `Bearer ${token}`,
      },
    );
    assert.deepEqual(await batch.json(), { success: true });
    await post("/api/log", entry("other session", "s2"));

    const got = await logs("s1");
    assert.deepEqual(
      got.map((l) => [l.level, l.message]),
      [
        ["info", "one"],
        ["warn", "two"],
        ["error", "three"],
      ],
    );
    assert.deepEqual(got[0].metadata, { timestamp: 1 });
    assert.equal(got[0].userPublicID, null);
    assert.match(got[1].userPublicID, /^[0-9a-f-]{36}$/);
  });

  it("rejects malformed entries and stores nothing of a bad batch", async () => {
    const cases: [string, unknown, RegExp][] = [
      ["/api/log", "{not json", /not valid JSON/],
      ["/api/log", { message: "x" }, /level must be one of/],
      ["/api/log", { level: "trace", message: "x" }, /level must be one of/],
      ["/api/log", { level: "info", message: 3 }, /message must be a string/],
      ["/api/log", { level: "info", message: "x", metadata: [] }, /metadata must be an object/],
      ["/api/log/batch", { logs: "x" }, /logs must be an array/],
      ["/api/log/batch", { logs: [entry("fine", "bad"), { level: "info" }] }, /logs\[1\]\.message/],
    ];
    for (const [path, body, error] of cases) {
      const res = await post(path, body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.match(((await res.json()) as { error: string }).error, error);
    }
    assert.deepEqual(await logs("bad"), []);
  });
});
