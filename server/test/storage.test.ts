// One table of behaviours run against every engine: SQLite in memory, SQLite in a
// file, and a throwaway PostgreSQL.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { migrate, openDatabase, sqlitePath, type Database, type Migration } from "../src/storage/database.ts";
import { numberPlaceholders, splitStatements } from "../src/storage/sqlText.ts";
import BetterSqlite3 from "better-sqlite3";
import { postgresBinDir, startPostgres } from "../testing/postgres.mjs";

interface Engine {
  name: string;
  open(): Promise<{ url: string; done(): Promise<void> }>;
}

const engines: Engine[] = [
  { name: "sqlite in memory", open: async () => ({ url: "sqlite::memory:", done: async () => {} }) },
  {
    name: "sqlite file",
    open: async () => {
      const dir = mkdtempSync(join(tmpdir(), "tessel-store-"));
      return { url: join(dir, "t.db"), done: async () => rmSync(dir, { recursive: true, force: true }) };
    },
  },
  {
    name: "postgres",
    open: async () => {
      const pg = await startPostgres();
      return { url: pg.url, done: () => pg.stop() };
    },
  },
];

const hasPostgres = postgresBinDir() !== null;

for (const engine of engines) {
  describe(`storage: ${engine.name}`, { skip: engine.name === "postgres" && !hasPostgres && "PostgreSQL not installed" }, () => {
    let db: Database;
    let done: () => Promise<void>;
    before(async () => {
      const opened = await engine.open();
      done = opened.done;
      db = await openDatabase(opened.url);
      await db.run(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, data BYTEA, n BIGINT)".replace("BYTEA", db.engine === "postgres" ? "BYTEA" : "BLOB"),
      );
    });
    after(async () => {
      await db.close();
      await done();
    });

    test("values go in and come out with the same types", async () => {
      const bytes = new Uint8Array(300).map((_, i) => i % 256);
      const cases: Array<[string, Uint8Array, bigint | number]> = [
        ["empty blob", new Uint8Array(), 0],
        ["all bytes", bytes, 2 ** 40],
        ["view into a larger buffer", bytes.subarray(10, 20), 7n],
      ];
      for (const [i, [name, data, n]] of cases.entries()) {
        await db.run("INSERT INTO t (id, name, data, n) VALUES (?, ?, ?, ?)", [i + 1, name, data, n]);
        const row = await db.get<{ data: Uint8Array; n: number; name: string }>("SELECT data, n, name FROM t WHERE id = ?", [i + 1]);
        assert.ok(row, name);
        assert.ok(row.data instanceof Uint8Array, name);
        assert.deepEqual([...row.data], [...data], name);
        assert.equal(row.n, Number(n), name);
        assert.equal(row.name, name);
      }
      const count = await db.get<{ c: number }>("SELECT COUNT(*) AS c FROM t");
      assert.equal(count?.c, 3);
      assert.equal(await db.get("SELECT * FROM t WHERE id = ?", [99]), undefined);
      assert.deepEqual(await db.all("SELECT * FROM t WHERE id = ?", [99]), []);
      await db.run("DELETE FROM t");
    });

    test("question marks inside quotes and comments are text, not placeholders", async () => {
      const row = await db.get<{ a: string; b: string; c: string }>(
        `SELECT '?' AS a, -- a comment? yes
         ? AS b, 'it''s ?' AS c /* ? */`,
        ["x"],
      );
      assert.deepEqual({ ...row }, { a: "?", b: "x", c: "it's ?" });
    });

    test("changes, RETURNING and ON CONFLICT behave alike", async () => {
      const ins = await db.get<{ id: number }>("INSERT INTO t (id, name) VALUES (?, ?) RETURNING id", [10, "a"]);
      assert.equal(ins?.id, 10);
      assert.deepEqual(await db.run("INSERT INTO t (id, name) VALUES (?, ?) ON CONFLICT (name) DO NOTHING", [11, "a"]), { changes: 0 });
      await db.run("INSERT INTO t (id, name, n) VALUES (?, ?, ?) ON CONFLICT (name) DO UPDATE SET n = excluded.n", [12, "a", 5]);
      assert.equal((await db.get<{ n: number }>("SELECT n FROM t WHERE name = ?", ["a"]))?.n, 5);
      await db.run("INSERT INTO t (id, name) VALUES (?, ?)", [13, "b"]);
      assert.deepEqual(await db.run("UPDATE t SET n = ? WHERE id >= ?", [1, 10]), { changes: 2 });
      await assert.rejects(db.run("INSERT INTO t (id, name) VALUES (?, ?)", [14, "a"]));
      await db.run("DELETE FROM t");
    });

    test("a transaction commits all or nothing; a nested one rolls back alone", async () => {
      await assert.rejects(
        db.transaction(async (tx) => {
          await tx.run("INSERT INTO t (id, name) VALUES (?, ?)", [1, "one"]);
          throw new Error("boom");
        }),
        /boom/,
      );
      assert.equal(await db.get("SELECT * FROM t WHERE id = 1"), undefined);

      const leaked = await db.transaction(async (tx) => {
        await tx.run("INSERT INTO t (id, name) VALUES (?, ?)", [1, "one"]);
        await assert.rejects(
          tx.transaction(async (inner) => {
            await inner.run("INSERT INTO t (id, name) VALUES (?, ?)", [2, "two"]);
            throw new Error("inner");
          }),
        );
        return tx;
      });
      assert.deepEqual(
        (await db.all<{ id: number }>("SELECT id FROM t ORDER BY id")).map((r) => r.id),
        [1],
      );
      await assert.rejects(leaked.get("SELECT 1"), /finished/);
      await db.run("DELETE FROM t");
    });

    test("others never see a transaction half done, and concurrent transactions both land", async () => {
      const writer = db.transaction(async (tx) => {
        await tx.run("INSERT INTO t (id, name) VALUES (?, ?)", [1, "first"]);
        await new Promise((r) => setTimeout(r, 30));
        await tx.run("INSERT INTO t (id, name) VALUES (?, ?)", [2, "second"]);
      });
      await new Promise((r) => setTimeout(r, 10));
      const seen = (await db.get<{ c: number }>("SELECT COUNT(*) AS c FROM t"))?.c;
      await writer;
      assert.ok(seen === 0 || seen === 2, `saw ${seen} rows`);

      await Promise.all(
        [3, 4, 5].map((id) =>
          db.transaction(async (tx) => {
            await tx.get("SELECT MAX(id) AS m FROM t");
            await tx.run("INSERT INTO t (id, name) VALUES (?, ?)", [id, `n${id}`]);
          }),
        ),
      );
      assert.equal((await db.get<{ c: number }>("SELECT COUNT(*) AS c FROM t"))?.c, 5);
      await db.run("DELETE FROM t");

      if (db.engine === "sqlite") {
        // The one connection is the transaction's: the outer handle inside it would wait for ever.
        await assert.rejects(
          db.transaction(async () => db.get("SELECT 1")),
          /transaction's handle/,
        );
        assert.ok(await db.get("SELECT 1 AS one"), "the failed transaction let go of the connection");
      }
    });

    test("migrate applies each step once, in version order within its area", async () => {
      const step = (area: string, version: number, sql: string): Migration => ({ area, version, sqlite: sql, postgres: sql });
      const v1 = step("notes", 1, "CREATE TABLE notes (id INTEGER PRIMARY KEY); -- first\nCREATE INDEX notes_id ON notes (id);");
      const v2 = step("notes", 2, "ALTER TABLE notes ADD COLUMN body TEXT NOT NULL DEFAULT 'a;b'");
      const other = step("tags", 1, "CREATE TABLE tags (name TEXT PRIMARY KEY)");
      await migrate(db, [v2, other, v1]);
      await migrate(db, [v1, v2, other]);
      await db.run("INSERT INTO notes (id) VALUES (1)");
      assert.equal((await db.get<{ body: string }>("SELECT body FROM notes"))?.body, "a;b");
      const recorded = await db.all<{ area: string; version: number }>("SELECT area, version FROM schema_migrations ORDER BY area, version");
      assert.deepEqual(
        recorded.map((r) => `${r.area}:${r.version}`),
        ["notes:1", "notes:2", "tags:1"],
      );

      // A failing step leaves nothing behind, not even the steps before it in the same run.
      const good = step("more", 1, "CREATE TABLE more_a (x INTEGER)");
      const bad = step("more", 2, "CREATE TABLE more_b (x INTEGER); INSERT INTO no_such_table VALUES (1)");
      await assert.rejects(migrate(db, [good, bad]), /more 2 failed/);
      await assert.rejects(db.run("INSERT INTO more_a VALUES (1)"));
      assert.equal((await db.all("SELECT * FROM schema_migrations WHERE area = ?", ["more"])).length, 0);

      await assert.rejects(migrate(db, [v1, v1]), /declared twice/);
    });
  });
}

test("placeholders are numbered and statements split outside quotes, names, comments and dollar quotes", () => {
  const cases: Array<[string, string]> = [
    ["SELECT ? , ?", "SELECT $1 , $2"],
    [`SELECT '?', "?x", ? -- ?\n, ?`, `SELECT '?', "?x", $1 -- ?\n, $2`],
    ["SELECT $$ ? $$, $t$ ? $t$, ?", "SELECT $$ ? $$, $t$ ? $t$, $1"],
    ["SELECT 'a''?' /* ? */ , ?", "SELECT 'a''?' /* ? */ , $1"],
  ];
  for (const [input, expected] of cases) assert.equal(numberPlaceholders(input), expected, input);
  assert.deepEqual(splitStatements("A ';'; B -- ;\n; /* ; */ ; C $$;$$;"), ["A ';'", "B -- ;", "C $$;$$"]);
});

test("database addresses name the SQLite file they mean, and other schemes are refused", () => {
  const cases: Array<[string, string]> = [
    ["sqlite::memory:", ":memory:"],
    [":memory:", ":memory:"],
    ["sqlite:/var/lib/tessel/t.db", "/var/lib/tessel/t.db"],
    ["sqlite:./dev.sqlite", "./dev.sqlite"],
    ["sqlite:///var/lib/t%20x.db", "/var/lib/t x.db"],
    ["dev.sqlite", "dev.sqlite"],
  ];
  for (const [url, path] of cases) assert.equal(sqlitePath(url), path, url);
  assert.throws(
    () => sqlitePath("mysql://u:secret@h/db"),
    (e: Error) => /unsupported/.test(e.message) && !e.message.includes("secret"),
  );
  assert.throws(() => sqlitePath(""));
});

test("a SQLite file locked by another process waits on timers, not by stopping the event loop", async () => {
  const dir = mkdtempSync(join(tmpdir(), "tessel-busy-"));
  const path = join(dir, "shared.db");
  // `other` stands for a second instance of the service on the same file.
  const [db, other] = [await openDatabase(path), new BetterSqlite3(path)];
  try {
    await db.run("CREATE TABLE t (n INTEGER)");
    for (const [what, write] of [
      ["a statement", () => db.run("INSERT INTO t (n) VALUES (1)")],
      ["a transaction", () => db.transaction((tx) => tx.run("INSERT INTO t (n) VALUES (2)"))],
    ] as const) {
      other.exec("BEGIN IMMEDIATE");
      const events: string[] = [];
      const written = write().then(() => events.push("written"));
      // The lock is let go from a timer of this very process: a blocking wait would
      // hold it until SQLite gave up, and the write would fail.
      await new Promise((r) => setTimeout(r, 100));
      events.push("lock released");
      other.exec("COMMIT");
      await written;
      assert.deepEqual(events, ["lock released", "written"], what);
    }
    assert.deepEqual(
      (await db.all<{ n: number }>("SELECT n FROM t ORDER BY n")).map((r) => r.n),
      [1, 2],
    );
  } finally {
    other.close();
    await db.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
