// The CRDT store on the engine under test: appends in the write path, folding in the
// background, and nothing lost when the two meet.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import * as Y from "yjs";
import { migrations } from "../src/migrations.ts";
import { migrate, openDatabase, type Database } from "../src/storage/database.ts";
import { compactDocument } from "../src/yjsCompaction.ts";
import { COMPACT_AFTER_ROWS, YjsStore } from "../src/yjsStore.ts";
import { freshDatabase } from "./helpers.ts";

/** An update that appends paragraph `text` to `doc` (the client's copy). */
function edit(doc: Y.Doc, text: string): Uint8Array {
  const before = Y.encodeStateVector(doc);
  const p = new Y.XmlElement("paragraph");
  p.insert(0, [new Y.XmlText(text)]);
  const fragment = doc.getXmlFragment("prosemirror");
  fragment.insert(fragment.length, [p]);
  return Y.encodeStateAsUpdate(doc, before);
}

const texts = (doc: Y.Doc) =>
  doc
    .getXmlFragment("prosemirror")
    .toArray()
    .map((p) => (p as Y.XmlElement).toString());

describe("CRDT store", () => {
  let db: Database;
  before(async () => {
    db = await openDatabase(await freshDatabase({ durable: true }));
    await migrate(db, migrations);
  });
  after(() => db.close());

  const rows = async (id: string) => db.all<{ seq: number; data: Uint8Array }>("SELECT seq, data FROM yjs_updates WHERE public_id = ? ORDER BY seq", [id]);

  it("appends one row per change, in merge order, and never rewrites one on the way in", async () => {
    const store = new YjsStore(db);
    const client = new Y.Doc();
    const sent = ["a", "b", "c"].map((t) => edit(client, t));
    // Sent without waiting, as frames of one socket are: they land in that order.
    const effective = await Promise.all(sent.map((u) => store.applyUpdate("append", u)));
    assert.equal((await store.applyUpdate("append", sent[1]!)).length, 0, "a resent update is neither stored nor relayed");
    const stored = await rows("append");
    assert.equal(stored.length, 3);
    assert.deepEqual(
      stored.map((r) => [...r.data]),
      effective.map((u) => [...u]),
    );
  });

  it("folds a document's rows in the background while writers keep going, losing nothing", async () => {
    const store = new YjsStore(db);
    const client = new Y.Doc();
    const total = COMPACT_AFTER_ROWS * 2 + 37;
    const relayed: Uint8Array[] = [];
    store.onUpdate((_id, u) => relayed.push(u));
    await Promise.all(Array.from({ length: total }, (_, i) => store.applyUpdate("busy", edit(client, `line ${i}`))));
    await store.settled();
    assert.equal(relayed.length, total, "every change was relayed");
    const left = (await rows("busy")).length;
    assert.ok(left < total / 2, `folded to ${left} rows`);

    const reloaded = await new YjsStore(db).getDoc("busy");
    assert.deepEqual(texts(reloaded), texts(client));
  });

  it("keeps rows it did not read: one committed meanwhile, even with a lower seq", async () => {
    const client = new Y.Doc();
    const updates = ["one", "two", "three", "four", "five"].map((t) => edit(client, t));
    // Seqs 1, 2, 4, 5 are stored; 3 is still on its way when the fold reads.
    const ids = [1001, 1002, 1004, 1005];
    for (const [i, seq] of ids.entries()) {
      await db.run("INSERT INTO yjs_updates (seq, public_id, data) VALUES (?, ?, ?)", [seq, "gap", updates[[0, 1, 3, 4][i]!]!]);
    }
    let late = true;
    const racing: Database = {
      ...db,
      engine: db.engine,
      all: async (sql, params) => {
        const result = await db.all(sql, params);
        if (late) {
          late = false;
          await db.run("INSERT INTO yjs_updates (seq, public_id, data) VALUES (?, ?, ?)", [1003, "gap", updates[2]!]);
          await db.run("INSERT INTO yjs_updates (public_id, data) VALUES (?, ?)", ["gap", edit(client, "six")]);
        }
        return result as never;
      },
      get: (sql, params) => db.get(sql, params),
      run: (sql, params) => db.run(sql, params),
      transaction: (fn) => db.transaction(fn),
      close: () => db.close(),
    };
    assert.equal(await compactDocument(racing, "gap"), 4);
    const seqs = (await rows("gap")).map((r) => r.seq);
    assert.equal(seqs.length, 3, "the snapshot, the late row and the new one");
    assert.ok(seqs.includes(1003) && seqs.includes(1005));
    assert.deepEqual(texts(await new YjsStore(db).getDoc("gap")), texts(client));
  });

  it("takes in what another instance stored without storing it again", async () => {
    const [here, there] = [new YjsStore(db), new YjsStore(db)];
    const client = new Y.Doc();
    await there.getDoc("shared");
    const heard: Uint8Array[] = [];
    there.onUpdate((_id, u) => heard.push(u));
    const first = await here.applyUpdate("shared", edit(client, "first"));
    assert.ok(there.applyStored("shared", first, "fanout").length > 0);
    assert.equal(there.applyStored("shared", first, "fanout").length, 0, "news already held changes nothing");
    assert.equal(there.applyStored("not-loaded", first, "fanout").length, 0, "a document not held is read from storage later");
    await here.applyUpdate("shared", edit(client, "missed"));
    await there.refreshLoaded("fanout");
    assert.deepEqual(texts(await there.getDoc("shared")), texts(client));
    assert.equal(heard.length, 2);
    assert.equal((await rows("shared")).length, 2, "only the instance that merged them stored them");
  });

  it("survives two folds of one document at once", async () => {
    const client = new Y.Doc();
    for (let i = 0; i < 30; i++) await db.run("INSERT INTO yjs_updates (public_id, data) VALUES (?, ?)", ["twice", edit(client, `t${i}`)]);
    await Promise.all([compactDocument(db, "twice"), compactDocument(db, "twice")]);
    assert.equal((await rows("twice")).length, 1);
    assert.deepEqual(texts(await new YjsStore(db).getDoc("twice")), texts(client));
  });
});
