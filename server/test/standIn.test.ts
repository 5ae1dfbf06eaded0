import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startStandIn } from "../testing/standIn.mjs";
import { openDatabase } from "../src/storage/database.ts";
import { TEST_ENGINE, freshDatabase } from "./helpers.ts";

describe("the stand-in starter shared by every harness", { timeout: 60000 }, () => {
  it("serves, waits for a child ended by a signal, and names a taken port", async () => {
    // The storage address reaches the child through TESSEL_DATABASE_URL.
    const database = await freshDatabase();
    const svc = await startStandIn({ devRoutes: true, database });
    assert.equal((await fetch(`${svc.url}/health`)).status, 200);
    const { token } = await svc.signIn("starter");
    assert.match(token, /^[A-Za-z0-9_-]{43}$/);
    if (TEST_ENGINE === "postgres") {
      const db = await openDatabase(database);
      assert.ok(await db.get("SELECT 1 FROM users WHERE name = ?", ["starter"]), "the child stored its user there");
      await db.close();
    }

    // Killed from outside: the exit code stays null, and stop() must still return.
    svc.child.kill("SIGKILL");
    await svc.stop();
    await svc.crash();
    assert.equal(svc.child.signalCode, "SIGKILL");

    const holder = await startStandIn();
    try {
      assert.equal((await fetch(`${holder.url}/dev/logs`)).status, 404, "helpers only on request");
      await assert.rejects(holder.signIn("nobody"), /devRoutes/);
      await assert.rejects(startStandIn({ port: holder.port, timeoutMs: 20000 }), new RegExp(`is port ${holder.port} taken`));
    } finally {
      await holder.stop();
    }
  });
});
