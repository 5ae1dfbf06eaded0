// A PostgreSQL database backed up while the service runs on it, restored into a new
// database the way server/README.md tells an operator, and served again.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import * as Y from "yjs";
import { startService } from "../src/service.ts";
import { TEST_ENGINE, freshDatabase } from "./helpers.ts";
import { postgresBinDir } from "../testing/postgres.mjs";

const b64 = (u: Uint8Array) => Buffer.from(u).toString("base64");

/** pg_dump and pg_restore as an operator runs them: the password in the environment, never the command line. */
function pgTool(tool: string, url: string, args: string[]): void {
  const u = new URL(url);
  execFileSync(join(postgresBinDir()!, tool), ["-h", u.hostname, "-p", u.port, "-U", decodeURIComponent(u.username), ...args], {
    env: { ...process.env, PGPASSWORD: decodeURIComponent(u.password) },
    stdio: "pipe",
  });
}

async function call(base: string, token: string, method: string, path: string, body?: unknown) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}` },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, data: (await res.json()) as any };
}

describe("backup and restore", { skip: TEST_ENGINE !== "postgres" && "runs with TESSEL_TEST_DATABASE=postgres" }, () => {
  it("serves the same documents, content and sessions from a restored dump", async () => {
    const dir = mkdtempSync(join(tmpdir(), "tessel-backup-"));
    const source = await freshDatabase();
    const svc = await startService({ database: source, devRoutes: true });
    const dump = join(dir, "tessel.dump");
    let token: string;
    const written: Array<{ id: string; title: string; text: string }> = [];
    try {
      token = (await call(svc.url, "", "POST", "/dev/sign-in", { user: "backup" })).data.token;
      for (const [title, text] of [
        ["Plans", "Ship the server."],
        ["Notes", "Back up every night."],
      ] as const) {
        const id = (await call(svc.url, token, "POST", "/document")).data.publicID;
        await call(svc.url, token, "PUT", `/document/${id}`, { title });
        const doc = new Y.Doc();
        const p = new Y.XmlElement("paragraph");
        p.insert(0, [new Y.XmlText(text)]);
        doc.getXmlFragment("prosemirror").insert(0, [p]);
        const r = await call(svc.url, token, "POST", `/document/${id}/state-update`, {
          stateVectorAsBase64: "",
          updateAsBase64: b64(Y.encodeStateAsUpdate(doc)),
        });
        assert.equal(r.status, 200);
        written.push({ id, title, text });
      }
      // Taken while the service runs: pg_dump reads one consistent snapshot.
      pgTool("pg_dump", source, ["-Fc", "-f", dump, new URL(source).pathname.slice(1)]);
    } finally {
      await svc.close();
    }

    const target = await freshDatabase();
    pgTool("pg_restore", target, ["--no-owner", "--exit-on-error", "-d", new URL(target).pathname.slice(1), dump]);
    const restored = await startService({ database: target });
    try {
      const mine = await call(restored.url, token, "GET", "/my/documents");
      assert.equal(mine.status, 200, "the session came back with the data");
      assert.deepEqual(mine.data.map((d: { publicID: string; title: string }) => [d.publicID, d.title]).sort(), written.map((w) => [w.id, w.title]).sort());
      for (const w of written) {
        const content = await call(restored.url, token, "GET", `/document/${w.id}/current-content`);
        const doc = new Y.Doc();
        Y.applyUpdate(doc, new Uint8Array(Buffer.from(content.data.contentAsBase64, "base64")));
        assert.ok(doc.getXmlFragment("prosemirror").toString().includes(w.text), w.title);
      }
      const found = await call(restored.url, token, "POST", "/search/multi_search", {
        searches: [{ collection: "documents", q: "nigh" }],
      });
      assert.deepEqual(
        found.data.results[0].hits.map((h: any) => h.document.publicID),
        [written[1]!.id],
      );
    } finally {
      await restored.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
