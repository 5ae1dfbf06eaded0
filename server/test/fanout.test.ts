import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import * as Y from "yjs";
import { migrations } from "../src/migrations.ts";
import { migrate, openDatabase } from "../src/storage/database.ts";
import { decodeEnvelope, encodeEnvelope, type Fanout, type FanoutMessage } from "../src/fanout/fanout.ts";
import { createFanout, LocalBus } from "../src/fanout/index.ts";
import { MAX_PAYLOAD, Reassembler, toPayloads } from "../src/fanout/postgres.ts";
import { COMPACT_AFTER_ROWS, YjsStore } from "../src/yjsStore.ts";
import { startPostgres } from "../testing/postgres.mjs";
import { startRedis } from "../testing/redis.mjs";
import { freshDatabase } from "./helpers.ts";

const bytes = (n: number, seed = 1) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 0xff);

describe("fan-out messages", () => {
  it("round-trip every kind, and refuse damaged envelopes", () => {
    const messages: FanoutMessage[] = [
      { kind: "update", publicID: "doc-1", update: bytes(40) },
      { kind: "update", publicID: "doc-1", update: bytes(3), agent: "user_9" },
      { kind: "awareness", publicID: "d", update: bytes(12) },
      { kind: "awareness-query", publicID: "d" },
      { kind: "access", publicID: "" },
    ];
    for (const message of messages) {
      const encoded = encodeEnvelope("inst", message, 1234.5);
      assert.deepEqual(decodeEnvelope(encoded), { instance: "inst", sentAt: 1234.5, message });
      assert.throws(() => decodeEnvelope(encoded.subarray(0, encoded.length - 1)));
      assert.throws(() => decodeEnvelope(Uint8Array.from([...encoded, 0])), /trailing/);
    }
    assert.throws(() => decodeEnvelope(Uint8Array.of(9)), /kind/);
  });

  it("split past NOTIFY's limit into payloads that fit and reassemble, even interleaved", () => {
    for (const size of [0, 100, 5800, 5950, 6000, 20_000, 200_000]) {
      const original = bytes(size, size);
      const payloads = toPayloads(original, `i.${size}`);
      for (const p of payloads) assert.ok(Buffer.byteLength(p) <= MAX_PAYLOAD, `${size}: payload of ${p.length}`);
      const other = toPayloads(bytes(size + 7), `j.${size}`);
      const r = new Reassembler();
      const done: Uint8Array[] = [];
      // Two senders' chunks alternating: each message must still come back whole.
      for (let i = 0; i < Math.max(payloads.length, other.length); i++) {
        for (const p of [payloads[i], other[i]]) {
          const whole = p === undefined ? null : r.accept(p);
          if (whole) done.push(whole);
        }
      }
      assert.equal(done.length, 2, `size ${size}`);
      assert.deepEqual(
        done.find((d) => d.length === size),
        original,
        `size ${size}`,
      );
    }
    assert.equal(new Reassembler().accept("garbage"), null);
  });
});

describe("fan-out engines", () => {
  const stops: (() => Promise<void>)[] = [];
  const engines: [string, () => Promise<[Fanout, Fanout, Fanout]>][] = [];
  before(async () => {
    const [pgServer, redis] = await Promise.all([startPostgres(), startRedis()]);
    stops.push(
      () => pgServer.stop(),
      () => redis.stop(),
    );
    const bus = new LocalBus();
    const three = (make: () => Fanout) => async () => {
      const all = [make(), make(), make()] as [Fanout, Fanout, Fanout];
      for (const f of all) await f.start();
      return all;
    };
    engines.push(["local", three(() => createFanout("local", bus))]);
    engines.push(["postgres", three(() => createFanout(pgServer.url))]);
    engines.push(["redis", three(() => createFanout(redis.url))]);
  });
  after(async () => {
    for (const stop of stops) await stop();
  });

  it("carry small and large messages in order to every other instance, never back to the sender", async () => {
    for (const [name, make] of engines) {
      const [a, b, c] = await make();
      const got = new Map<Fanout, FanoutMessage[]>([a, b, c].map((f) => [f, []]));
      for (const f of [a, b, c]) f.subscribe((m) => got.get(f)!.push(m));
      const sent: FanoutMessage[] = [];
      for (let i = 0; i < 30; i++) {
        const size = i % 10 === 5 ? 50_000 : 20 + i;
        sent.push({ kind: "update", publicID: `doc${i % 3}`, update: bytes(size, i) });
      }
      sent.push({ kind: "awareness-query", publicID: "doc0" });
      for (const m of sent) a.publish(m);
      const deadline = Date.now() + 5000;
      while ((got.get(b)!.length < sent.length || got.get(c)!.length < sent.length) && Date.now() < deadline) {
        await new Promise((r) => setTimeout(r, 10));
      }
      assert.deepEqual(got.get(b), sent, name);
      assert.deepEqual(got.get(c), sent, name);
      assert.deepEqual(got.get(a), [], `${name}: the sender heard itself`);
      assert.equal(b.latency.summary().count, sent.length, name);
      for (const f of [a, b, c]) await f.close();
    }
  });
});

describe("storage shared by two instances", () => {
  const open = async () => {
    const url = await freshDatabase({ durable: true });
    const dbs = [await openDatabase(url), await openDatabase(url), await openDatabase(url)] as const;
    await migrate(dbs[0], migrations);
    return dbs;
  };

  it("compaction keeps what the other instance stored and this one has not heard of yet", async () => {
    const [dbA, dbB, dbC] = await open();
    const a = new YjsStore(dbA);
    const b = new YjsStore(dbB);
    await a.getDoc("d");
    await b.change("d", null, (doc) => doc.getText("t").insert(0, "from B "));
    // A keeps storing its own edits until it folds the rows, never having heard of B's.
    for (let i = 0; i < COMPACT_AFTER_ROWS + 50; i++) await a.change("d", null, (doc) => doc.getText("t").insert(0, "a"));
    await a.settled();
    const text = (await new YjsStore(dbC).getDoc("d")).getText("t").toString();
    assert.match(text, /from B/);
    assert.equal(text.replace("from B ", "").length, COMPACT_AFTER_ROWS + 50);
    const rows = await dbC.get<{ n: number }>("SELECT COUNT(*) AS n FROM yjs_updates WHERE public_id = 'd'");
    assert.ok(Number(rows!.n) < COMPACT_AFTER_ROWS, `rows were folded (${rows!.n} left)`);
    for (const db of [dbA, dbB, dbC]) await db.close();
  });

  it("an instance applies what another stored to its loaded copy and relays it, without storing it again", async () => {
    const [dbA, dbB, dbC] = await open();
    const a = new YjsStore(dbA);
    const b = new YjsStore(dbB);
    await b.getDoc("d");
    const heard: unknown[] = [];
    b.onUpdate((_id, _u, origin) => heard.push(origin));
    const update = await a.change("d", null, (doc) => doc.getText("t").insert(0, "hello"));
    assert.ok(b.applyStored("d", update, "remote").length > 0);
    assert.equal(b.applyStored("d", update, "remote").length, 0, "a repeated update changes nothing");
    assert.equal(b.applyStored("unloaded", update, "remote").length, 0, "no copy is loaded for news");
    assert.equal((await b.getDoc("d")).getText("t").toString(), "hello");
    assert.deepEqual(heard, ["remote"]);
    const rows = await dbB.get<{ n: number }>("SELECT COUNT(*) AS n FROM yjs_updates");
    assert.equal(Number(rows!.n), 1);
    // A message lost on the way: reading storage again fills the gap.
    await a.change("d", null, (doc) => doc.getText("t").insert(5, " world"));
    await b.refreshLoaded("remote");
    assert.equal((await b.getDoc("d")).getText("t").toString(), "hello world");
    // News arriving while a copy is being read is kept for it: the read may have
    // begun before that update was stored.
    const elsewhere = new Y.Doc();
    Y.applyUpdate(elsewhere, Y.encodeStateAsUpdate(await a.getDoc("d")));
    const vector = Y.encodeStateVector(elsewhere);
    elsewhere.getText("t").insert(0, ">");
    const late = Y.encodeStateAsUpdate(elsewhere, vector);
    const c = new YjsStore(dbC);
    const loading = c.getDoc("d");
    c.applyStored("d", late, "remote");
    assert.equal((await loading).getText("t").toString(), ">hello world");
    for (const db of [dbA, dbB, dbC]) await db.close();
  });
});
