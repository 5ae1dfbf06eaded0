// The account tables and the sign-in limits on every engine the service runs on.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { attemptFailed, attemptSucceeded, waitBeforeAttempt } from "../src/accounts/rateLimit.ts";
import { ACCOUNT_MIGRATIONS, findAccount, insertAccount } from "../src/accounts/store.ts";
import { hashPassword, verifyPassword } from "../src/accounts/passwords.ts";
import { migrate, openDatabase, type Database } from "../src/storage/database.ts";
import { postgresBinDir, startPostgres } from "../testing/postgres.mjs";

const engines: { name: string; open(): Promise<{ db: Database; done(): Promise<void> }> }[] = [
  { name: "sqlite", open: async () => ({ db: await openDatabase("sqlite::memory:"), done: async () => {} }) },
  {
    name: "postgres",
    open: async () => {
      const pg = await startPostgres();
      return { db: await openDatabase(pg.url), done: () => pg.stop() };
    },
  },
];

for (const engine of engines) {
  describe(`accounts on ${engine.name}`, { skip: engine.name === "postgres" && postgresBinDir() === null && "PostgreSQL not installed" }, () => {
    let db: Database;
    let done: () => Promise<void>;
    before(async () => {
      ({ db, done } = await engine.open());
      await migrate(db, ACCOUNT_MIGRATIONS);
      await migrate(db, ACCOUNT_MIGRATIONS); // a second start changes nothing
    });
    after(async () => {
      await db.close();
      await done();
    });

    it("keeps one account per address, whatever its case", async () => {
      const hash = await hashPassword("a long password");
      assert.equal(await insertAccount(db, 1, "Mia@Example.com", hash), true);
      assert.equal(await insertAccount(db, 2, "mia@example.COM ", hash), false);
      const found = await findAccount(db, " MIA@example.com");
      assert.deepEqual(found, { userId: 1, email: "mia@example.com", passwordHash: hash });
      assert.match(found!.passwordHash, /^\$argon2id\$v=19\$m=19456,t=2,p=1\$/);
      assert.equal(await verifyPassword("a long password", found!.passwordHash), true);
      assert.equal(await verifyPassword("a long passwore", found!.passwordHash), false);
      assert.equal(await findAccount(db, "nobody@example.com"), null);
    });

    it("counts failures over a sliding window, per address and per account", async () => {
      const limits = { perAddress: 3, perAccount: 2, windowMinutes: 1 };
      assert.equal(await waitBeforeAttempt(db, "1.2.3.4", "u@x.io", limits), 0);
      await attemptFailed(db, "1.2.3.4", "u@x.io", limits);
      await attemptFailed(db, "5.6.7.8", "U@x.io", limits);
      const now = Date.now();
      const wait = await waitBeforeAttempt(db, "9.9.9.9", "u@x.io", limits, now);
      assert.ok(wait > 55 && wait <= 60, `account limited for the rest of the window, got ${wait}`);
      assert.equal(await waitBeforeAttempt(db, "1.2.3.4", "other@x.io", limits, now), 0, "the address has room left");
      assert.equal(await waitBeforeAttempt(db, "9.9.9.9", "u@x.io", limits, now + 61_000), 0, "the window moved on");

      await attemptSucceeded(db, "u@x.io");
      assert.equal(await waitBeforeAttempt(db, "9.9.9.9", "u@x.io", limits), 0, "a success clears the account");
      await attemptFailed(db, "1.2.3.4", null, limits);
      await attemptFailed(db, "1.2.3.4", null, limits);
      assert.ok((await waitBeforeAttempt(db, "1.2.3.4", "fresh@x.io", limits)) > 0, "the address is limited");
    });
  });
}
