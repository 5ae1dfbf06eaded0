// Two real instances of the service (child processes) sharing one database of the
// engine under test and joined by Redis, with simulated editors on each.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { difference, EditorClient, paragraphs, seededRandom, serviceState } from "../testing/editorClient.mjs";
import { startRedis } from "../testing/redis.mjs";
import { startStandIn, type StandInProcess } from "../testing/standIn.mjs";
import { freshDatabase } from "./helpers.ts";

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function until(what: string, check: () => boolean, timeoutMs = 8000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting until ${what}`);
    await sleep(10);
  }
}

describe("two instances behind one address", () => {
  let database: string;
  let redis: { url: string; stop(): Promise<void> };
  let a: StandInProcess;
  let b: StandInProcess;
  let token: string;
  let userID: string;
  const clients: EditorClient[] = [];
  const client = async (base: string, publicID: string) => {
    const c = new EditorClient({ bases: [base], publicID, token });
    clients.push(c);
    await c.open();
    return c;
  };

  before(async () => {
    redis = await startRedis();
    database = await freshDatabase({ durable: true });
    a = await startStandIn({ database, devRoutes: true, fanoutUrl: redis.url });
    b = await startStandIn({ database, devRoutes: true, fanoutUrl: redis.url });
    ({ token, publicID: userID } = await a.signIn("ada"));
  });
  after(async () => {
    for (const c of clients) c.close();
    await Promise.all([a?.stop(), b?.stop()]);
    await redis?.stop();
  });

  it("an edit on one instance reaches the other's clients; an agent's edit arrives as an agent's", async () => {
    const onA = await client(a.url, "edit-doc");
    const onB = await client(b.url, "edit-doc");
    onA.edit(seededRandom(1));
    onB.edit(seededRandom(2));
    // Each made an edit of its own: equal state vectors mean both edits crossed.
    await until("both hold both edits", () => difference(onA.doc, onB.doc) === null);
    const res = await fetch(`${a.url}/dev/document/edit-doc/agent-edit`, {
      method: "POST",
      headers: { authorization: `Bearer ${token}` },
      body: JSON.stringify({ text: "from the agent" }),
    });
    assert.equal(res.status, 200);
    await until("the agent's paragraph crosses", () => paragraphs(onB.doc).includes("from the agent"));
    assert.equal(onB.agentFrames, 1);
    assert.equal(difference(onB.doc, await serviceState(b.url, "edit-doc", token)), null);
    // What crossed was timed: the receiving instance's metrics count it.
    const metrics = await (await fetch(`${b.url}/metrics`)).text();
    const crossed = /^tessel_fanout_latency_seconds_count (\d+)/m.exec(metrics);
    assert.ok(crossed && Number(crossed[1]) > 0, `no fan-out latency in the metrics:\n${metrics}`);
  });

  it("presence crosses both ways with the session's identity, reaches a late joiner, and leaves with its client", async () => {
    const onA = await client(a.url, "presence-doc");
    const onB = await client(b.url, "presence-doc");
    onA.moveCursor(3);
    const stateOf = (c: EditorClient, id: number) =>
      c.awareness.getStates().get(id) as { cursor?: { anchor: number }; user?: { publicID?: string } } | undefined;
    await until("A's cursor shows on B", () => stateOf(onB, onA.doc.clientID)?.cursor?.anchor === 3);
    assert.equal(stateOf(onB, onA.doc.clientID)?.user?.publicID, userID);
    onB.moveCursor(1);
    await until("B's cursor shows on A", () => stateOf(onA, onB.doc.clientID)?.cursor?.anchor === 1);
    // Joining B after A's client last moved: B's room asks the others who is there.
    const late = await client(b.url, "presence-doc");
    await until("the late joiner sees A's cursor", () => stateOf(late, onA.doc.clientID)?.cursor?.anchor === 3);
    onA.close();
    await until("A's client is gone from B", () => !onB.awareness.getStates().has(onA.doc.clientID));
  });

  it("a document deleted on one instance closes its sockets on the other", async () => {
    const res = await fetch(`${a.url}/document`, { method: "POST", headers: { authorization: `Bearer ${token}` } });
    const { publicID } = (await res.json()) as { publicID: string };
    const onB = await client(b.url, publicID);
    const closed = new Promise<number>((resolve) => onB.ws!.once("close", (code: number) => resolve(code)));
    const del = await fetch(`${a.url}/document/${publicID}`, { method: "DELETE", headers: { authorization: `Bearer ${token}` } });
    assert.equal(del.status, 200);
    const timeout = sleep(5000).then(() => "still open");
    assert.equal(await Promise.race([closed, timeout]), 4000);
  });

  it("an instance killed mid-stream: its clients move to the other and every replica converges, nothing lost", async (t) => {
    const seed = Number(process.env.TEST_SEED ?? Math.floor(Math.random() * 2 ** 31));
    t.diagnostic(`seed ${seed} (TEST_SEED=${seed} repeats this run)`);
    const random = seededRandom(seed);
    const c = await startStandIn({ database, devRoutes: true, fanoutUrl: redis.url });
    const docs = ["crash-1", "crash-2"];
    const editors: EditorClient[] = [];
    for (let i = 0; i < 8; i++) {
      const e = new EditorClient({ bases: [c.url, b.url], first: i % 2, publicID: docs[i % 2]!, token });
      clients.push(e);
      editors.push(e);
      await e.open();
    }
    let crashed = false;
    for (let step = 0; step < 300; step++) {
      const e = editors[Math.floor(random() * editors.length)]!;
      e.edit(random);
      if (random() < 0.02) e.drop();
      if (step === 150) {
        await c.crash();
        crashed = true;
      }
      await sleep(random() < 0.5 ? 0 : 3);
    }
    assert.ok(crashed);
    const problems = async () => {
      const found: string[] = [];
      for (const publicID of docs) {
        const state = await serviceState(b.url, publicID, token);
        for (const e of editors.filter((x) => x.publicID === publicID)) {
          const why = difference(e.doc, state);
          if (why) found.push(`${publicID}, client ${e.doc.clientID}: ${why}`);
        }
      }
      return found;
    };
    const deadline = Date.now() + 15000;
    let found = await problems();
    while (found.length > 0 && Date.now() < deadline) {
      await sleep(200);
      found = await problems();
    }
    assert.deepEqual(found, [], `seed ${seed}`);
    assert.ok(
      editors.every((e) => e.base === b.url),
      `seed ${seed}: every client moved to the live instance`,
    );
    // What the live instance holds in memory is also what storage holds.
    const fresh = await startStandIn({ database, devRoutes: true, fanoutUrl: redis.url });
    try {
      for (const publicID of docs) {
        const stored = await serviceState(fresh.url, publicID, token);
        assert.equal(difference(stored, await serviceState(b.url, publicID, token)), null, `seed ${seed}: ${publicID}`);
      }
    } finally {
      await fresh.stop();
    }
  });
});
