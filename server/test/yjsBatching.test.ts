// Group commit in the store's write path, on the engine under test: updates queued
// behind a write in flight are stored together, each document's rows in merge order,
// each relayed only once stored, and a batch that fails relays nothing of it and
// leaves no live copy ahead of storage.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import * as Y from "yjs";
import { migrations } from "../src/migrations.ts";
import { migrate, openDatabase, type Database } from "../src/storage/database.ts";
import { YjsStore } from "../src/yjsStore.ts";
import { freshDatabase } from "./helpers.ts";

const edit = (doc: Y.Doc, text: string) => {
  const before = Y.encodeStateVector(doc);
  doc.getText("t").insert(doc.getText("t").length, text);
  return Y.encodeStateAsUpdate(doc, before);
};
const isInsert = (sql: string) => /^INSERT INTO yjs_updates/.test(sql);

/**
 * The database with its update inserts observable: each one is logged once it has
 * committed, the first `holdFirst` of them wait for `release()`, and the ones named
 * by `failing` (0-based count of insert statements) fail instead of running.
 */
function watched(db: Database, { holdFirst = 0, failing = new Set<number>() } = {}) {
  const log: string[] = [];
  const inserts: number[] = [];
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  let reached!: () => void;
  /** Resolves once the first insert waits at the gate. */
  const held = new Promise<void>((r) => (reached = r));
  let n = 0;
  const wrap = (h: Database): Database => ({
    engine: h.engine,
    all: (sql, params) => h.all(sql, params),
    get: (sql, params) => h.get(sql, params),
    run: async (sql, params) => {
      if (!isInsert(sql)) return h.run(sql, params);
      const k = n++;
      if (k === 0) reached();
      if (k < holdFirst) await gate;
      if (failing.has(k)) throw new Error("disk full");
      const result = await h.run(sql, params);
      inserts.push(result.changes);
      log.push(`commit ${k}`);
      return result;
    },
    transaction: (fn) => h.transaction((tx) => fn(wrap(tx))),
    close: () => h.close(),
  });
  const wrapped = wrap(db);
  return { db: wrapped, log, inserts, release, held };
}

describe("group commit of document updates", () => {
  let db: Database;
  before(async () => {
    db = await openDatabase(await freshDatabase({ durable: true }));
    await migrate(db, migrations);
  });
  after(() => db.close());

  const stored = async (id: string) =>
    (await db.all<{ data: Uint8Array }>("SELECT data FROM yjs_updates WHERE public_id = ? ORDER BY seq", [id])).map((r) => [...r.data]);

  it("stores what queued behind a document's write in flight in one statement, in merge order, without holding up other documents", async () => {
    const w = watched(db, { holdFirst: 1 });
    const store = new YjsStore(w.db);
    const relayed = new Map<string, number[][]>();
    store.onUpdate((id, u) => {
      w.log.push(`relay ${id}`);
      relayed.set(id, [...(relayed.get(id) ?? []), [...u]]);
    });
    const [a, b, c] = [new Y.Doc(), new Y.Doc(), new Y.Doc()];
    for (const id of ["batch-a", "batch-b", "batch-c"]) await store.getDoc(id);
    const first = store.applyUpdate("batch-a", edit(a, "0"));
    // The first write of "batch-a" starts and holds; its later updates queue behind it.
    await w.held;
    const queued: Record<string, Promise<Uint8Array>[]> = { "batch-a": [], "batch-b": [], "batch-c": [] };
    for (let i = 1; i <= 6; i++) {
      for (const [id, doc] of [
        ["batch-a", a],
        ["batch-b", b],
        ["batch-c", c],
      ] as const)
        queued[id]!.push(store.applyUpdate(id, edit(doc, `${i}`)));
    }
    await within(Promise.all([...queued["batch-b"]!, ...queued["batch-c"]!]), "the other documents' writes while one is held");
    assert.deepEqual(
      [w.log[0], ...w.log.slice(1).sort()],
      ["commit 1", ...Array(6).fill("relay batch-b"), ...Array(6).fill("relay batch-c")],
      "the other documents' updates went together in one write and were relayed; nothing of the held document was",
    );
    w.release();
    const ofA = (await Promise.all([first, ...queued["batch-a"]!])).map((u) => [...u]);
    assert.deepEqual(w.inserts, [12, 1, 6], "the held document's six queued updates went in one statement after its write");
    for (const [id, updates] of [
      ["batch-a", ofA],
      ["batch-b", (await Promise.all(queued["batch-b"]!)).map((u) => [...u])],
    ] as const) {
      assert.deepEqual(await stored(id), updates, `rows of ${id} in merge order`);
      assert.deepEqual(relayed.get(id), updates, `${id} relayed in merge order`);
    }
    assert.equal((await new YjsStore(db).getDoc("batch-a")).getText("t").toString(), a.getText("t").toString());
  });

  it("relays nothing of a failed batch and drops the live copy holding it; later updates are stored", async () => {
    const w = watched(db, { holdFirst: 1, failing: new Set([1]) });
    const store = new YjsStore(w.db);
    const relayed: string[] = [];
    store.onUpdate((_id, u) => {
      const d = new Y.Doc();
      Y.applyUpdate(d, u);
      relayed.push(d.getText("t").toString());
    });
    const client = new Y.Doc();
    await store.getDoc("fail");
    const ok = store.applyUpdate("fail", edit(client, "kept "));
    await w.held;
    const lost = [store.applyUpdate("fail", edit(client, "lost1 ")), store.applyUpdate("fail", edit(client, "lost2 "))];
    const live = await store.getDoc("fail");
    assert.equal(live.getText("t").toString(), "kept lost1 lost2 ", "merged at once");
    w.release();
    await ok;
    for (const p of lost) await assert.rejects(p, /disk full/);
    assert.deepEqual(relayed, ["kept "], "nothing of the failed batch reached the listeners");

    const reloaded = await store.getDoc("fail");
    assert.notEqual(reloaded, live, "the copy that ran ahead of storage is gone");
    assert.equal(reloaded.getText("t").toString(), "kept ", "the live copy is what storage holds");
    // The client resends what the service lacks; it is stored and relayed as usual.
    await store.applyUpdate("fail", Y.encodeStateAsUpdate(client, Y.encodeStateVector(reloaded)));
    assert.equal((await new YjsStore(db).getDoc("fail")).getText("t").toString(), "kept lost1 lost2 ");
    assert.equal(relayed.length, 2);
  });

  it("answers a state vector only once what the answer holds is stored", async () => {
    const w = watched(db, { holdFirst: 1, failing: new Set([0]) });
    const store = new YjsStore(w.db);
    const client = new Y.Doc();
    const pending = store.applyUpdate("answer", edit(client, "unsaved"));
    await w.held;
    let answered: Uint8Array | null = null;
    const asked = store.diff("answer").then((u) => (answered = u));
    await tick();
    assert.equal(answered, null, "no answer while the change it would carry is unstored");
    w.release();
    await assert.rejects(pending, /disk full/);
    await asked;
    const seen = new Y.Doc();
    Y.applyUpdate(seen, answered!);
    assert.equal(seen.getText("t").toString(), "", "the failed change is not in the answer");
  });

  it("splits a large batch into several statements of one transaction, keeping order", async () => {
    const w = watched(db, { holdFirst: 1 });
    const store = new YjsStore(w.db);
    const relayed: number[][] = [];
    store.onUpdate((_id, u) => relayed.push([...u]));
    const client = new Y.Doc();
    const first = store.applyUpdate("large", edit(client, "x"));
    await w.held;
    const rest = Array.from({ length: 950 }, (_, i) => store.applyUpdate("large", edit(client, `${i % 10}`)));
    w.release();
    const effective = await Promise.all([first, ...rest]);
    assert.deepEqual(w.inserts, [1, 400, 400, 150]);
    // (The rows themselves are folded in the background by now.)
    assert.deepEqual(
      relayed,
      effective.map((u) => [...u]),
      "relayed in merge order",
    );
    await store.settled();
    assert.equal((await new YjsStore(db).getDoc("large")).getText("t").toString(), client.getText("t").toString());
  });
});

/** `promise`, or a failure naming `what` if it takes more than 10 s. */
async function within<T>(promise: Promise<T>, what: string): Promise<T> {
  let timer!: NodeJS.Timeout;
  const late = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(`stuck: ${what}`)), 10_000)));
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

/** Lets pending promise callbacks and I/O run. */
function tick(): Promise<void> {
  return new Promise((r) => setTimeout(r, 20));
}
