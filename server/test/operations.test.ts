// What an operator sees: /health, /metrics, the log lines, and the image checks.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { describe, it } from "node:test";
import WebSocket from "ws";
import * as Y from "yjs";
import { log } from "../src/logger.ts";
import { observeFanoutLatency } from "../src/metrics.ts";
import { startService } from "../src/service.ts";
import { PUBLIC_HOST, bearer, call, signUp, useTeamService } from "./teamHelpers.ts";

const team = useTeamService({ maxImageBytes: 2048 });
const svc = () => team.svc;
const VERSION = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")).version;

/** The value of one sample line ("name{labels} value") of a metrics text. */
function sample(text: string, line: string): number {
  const found = text.split("\n").find((l) => l.startsWith(`${line} `));
  assert.ok(found, `no sample ${line}`);
  return Number(found!.slice(line.length + 1));
}

describe("health", () => {
  it("tells the version and whether the database answers", async () => {
    const ok = await call(svc(), "GET", "/health");
    assert.equal(ok.status, 200);
    assert.deepEqual(JSON.parse(ok.body), { status: "healthy", version: VERSION, database: "ok" });

    const broken = await startService();
    await broken.db.close();
    const lines: string[] = [];
    const previous = log.setWriter((line) => lines.push(line));
    try {
      const res = await fetch(`${broken.url}/health`);
      assert.equal(res.status, 503);
      assert.deepEqual(await res.json(), { status: "unhealthy", version: VERSION, database: "unreachable" });
    } finally {
      log.setWriter(previous);
      await broken.close();
    }
    assert.match(lines.join(""), /"level":"error","msg":"database unreachable"/);
  });
});

describe("metrics", () => {
  it("count connections, open documents, updates and fan-out latency in Prometheus text", async () => {
    const before = (await call(svc(), "GET", "/metrics")).body;
    const token = await signUp(svc(), "ops@example.com");
    const id = JSON.parse((await call(svc(), "POST", "/document", { headers: bearer(token) })).body).publicID as string;
    const ws = new WebSocket(`ws://127.0.0.1:${svc().port}/ws/document/${id}/41?token=${token}`, {
      headers: { host: PUBLIC_HOST, origin: "app://localhost" },
    });
    await new Promise((resolve, reject) => ws.once("open", resolve).once("error", reject));
    const doc = new Y.Doc();
    doc.getXmlFragment("prosemirror").insert(0, [new Y.XmlElement("paragraph")]);
    const update = Buffer.from(Y.encodeStateAsUpdate(doc)).toString("base64");
    const sent = await call(svc(), "POST", `/document/${id}/state-update`, {
      headers: { ...bearer(token), "content-type": "application/json" },
      body: JSON.stringify({ stateVectorAsBase64: "", updateAsBase64: update }),
    });
    assert.equal(sent.status, 200, sent.body);
    for (const ms of [0.5, 3, 40, 7000]) observeFanoutLatency(ms);

    const res = await call(svc(), "GET", "/metrics");
    assert.equal(res.status, 200);
    assert.match(String(res.headers["content-type"]), /^text\/plain; version=0\.0\.4/);
    const text = res.body;
    for (const line of text.trimEnd().split("\n")) {
      assert.match(line, /^(# (HELP|TYPE) [a-z_]+ .+|[a-z_]+(\{[a-z]+="[^"]*"\})? -?[0-9.e+-]+)$/, line);
    }
    assert.equal(sample(text, "tessel_connections") - sample(before, "tessel_connections"), 1);
    assert.ok(sample(text, "tessel_documents_open") >= 1);
    assert.equal(sample(text, "tessel_updates_received_total") - sample(before, "tessel_updates_received_total"), 1);
    const bucket = (le: string) =>
      sample(text, `tessel_fanout_latency_seconds_bucket{le="${le}"}`) - sample(before, `tessel_fanout_latency_seconds_bucket{le="${le}"}`);
    assert.deepEqual([bucket("0.001"), bucket("0.005"), bucket("0.05"), bucket("5"), bucket("+Inf")], [1, 2, 3, 3, 4]);
    assert.match(text, /# TYPE tessel_fanout_latency_seconds histogram/);

    ws.close();
    await new Promise((resolve) => ws.once("close", resolve));
    await new Promise((resolve) => setTimeout(resolve, 50));
    const after = (await call(svc(), "GET", "/metrics")).body;
    assert.equal(sample(after, "tessel_connections"), sample(before, "tessel_connections"));
  });
});

describe("logs", () => {
  it("are JSON lines of requests that hold no password, token or query", async () => {
    const lines: string[] = [];
    const previous = log.setWriter((line) => lines.push(line));
    log.setLevel("info");
    try {
      const password = "a secret pass phrase";
      const token = await signUp(svc(), "logged@example.com", password);
      await call(svc(), "GET", `/auth/me?token=${token}`, { headers: bearer(token) });
      await call(svc(), "POST", "/auth/login", { form: { email: "logged@example.com", password: "wrong but secret" } });
      log.info("careless", { token, password, documentText: "private words", nested: { authorization: "Bearer x" } });
    } finally {
      log.setWriter(previous);
      log.setLevel("error");
    }
    const all = lines.join("");
    const records = lines.map((l) => JSON.parse(l) as Record<string, unknown>);
    assert.ok(records.some((r) => r.msg === "request" && r.path === "/auth/me" && r.status === 200 && r.method === "GET"));
    assert.ok(records.some((r) => r.msg === "sign-in failed"));
    for (const secret of ["a secret pass phrase", "wrong but secret", "private words", "Bearer x", "token="]) {
      assert.ok(!all.includes(secret), `the log holds ${secret}`);
    }
    assert.ok(!/[A-Za-z0-9_-]{43}/.test(all.replace(/"(user|time)":"[^"]*"/g, "")), "no session token in the log");
  });
});

describe("images", () => {
  const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
  const GIF = Buffer.from("GIF89a\x01\x00\x01\x00\x00\x00\x00;", "latin1");

  it("are stored under the size limit only when their bytes are of the declared type", async () => {
    const token = await signUp(svc(), "pics@example.com");
    const id = JSON.parse((await call(svc(), "POST", "/document", { headers: bearer(token) })).body).publicID as string;
    let n = 0;
    const put = async (contentType: string, body: Buffer) => {
      const key = `0b6a7c1e-2f3d-4a5b-8c6d-7e8f9a0b1c${String(n++).padStart(2, "0")}`;
      const presigned = await call(svc(), "POST", `/document/${id}/image/presigned-upload`, {
        headers: { ...bearer(token), "content-type": "application/json" },
        body: JSON.stringify({ key, contentType }),
      });
      const url = new URL(JSON.parse(presigned.body).url);
      assert.equal(url.host, PUBLIC_HOST, "the address people reach the server by");
      return call(svc(), "PUT", url.pathname + url.search, { headers: { "content-type": contentType }, body });
    };
    const cases: [string, string, Buffer, number][] = [
      ["a real PNG", "image/png", PNG, 200],
      ["a real GIF", "image/gif", GIF, 200],
      ["a GIF declared as PNG", "image/png", GIF, 415],
      ["an HTML page declared as PNG", "image/png", Buffer.from("<html><script>alert(1)</script></html>"), 415],
      ["a PNG header and nothing else", "image/jpeg", PNG.subarray(0, 8), 415],
      ["over the limit", "image/png", Buffer.concat([PNG, Buffer.alloc(2048)]), 413],
      ["empty", "image/png", Buffer.alloc(0), 400],
    ];
    for (const [name, type, body, status] of cases) assert.equal((await put(type, body)).status, status, name);
  });
});
