// Load on two instances of the service sharing one database (a SQLite file, or
// PostgreSQL with --storage postgres), joined by Redis:
// 200 simulated editors (real Yjs documents over the document websocket) on 50
// documents typing at random, dropping their sockets at random, and one instance
// killed midway (started again 5 s later). At the end every replica must hold the
// service's state, in memory and in storage; otherwise the exit code is 1.
//   npm run bench:load [-- --seconds 60 --editors 200 --docs 50 --storage sqlite|postgres --seed N]
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import * as Y from "yjs";
import { quantile } from "../src/fanout/latency.ts";
import { difference, EditorClient, seededRandom, serviceState } from "../testing/editorClient.mjs";
import { startPostgres } from "../testing/postgres.mjs";
import { startRedis } from "../testing/redis.mjs";
import { startStandIn } from "../testing/standIn.mjs";

const { values } = parseArgs({
  options: {
    seconds: { type: "string", default: "60" },
    editors: { type: "string", default: "200" },
    docs: { type: "string", default: "50" },
    seed: { type: "string" },
    storage: { type: "string", default: "sqlite" },
  },
});
const SECONDS = Number(values.seconds);
const EDITORS = Number(values.editors);
const DOCS = Number(values.docs);
const seed = Number(values.seed ?? Math.floor(Math.random() * 2 ** 31));
const random = seededRandom(seed);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const rssKiB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
console.log(`load: ${EDITORS} editors on ${DOCS} documents for ${SECONDS} s, ${values.storage} storage, seed ${seed}`);

const dir = mkdtempSync(join(tmpdir(), "tessel-load-"));
if (!["sqlite", "postgres"].includes(values.storage)) throw new Error("--storage is sqlite or postgres");
const cluster = values.storage === "postgres" ? await startPostgres() : null;
const database = cluster ? cluster.url : join(dir, "service.db");
const redis = await startRedis();
// The instance's event-loop delay is measured from the first question on.
const start = async () => {
  const inst = await startStandIn({ database, devRoutes: true, fanoutUrl: redis.url });
  await fetch(`${inst.url}/dev/fanout-latency`);
  return inst;
};
const instances = [await start(), await start()];
const bases = instances.map((i) => i.url);
const baseline = instances.map((i) => rssKiB(i.child.pid));
const users = await Promise.all(["ada", "ben", "cleo", "dan"].map((u) => instances[0].signIn(u)));

// When each edit left its editor, by the first clock of the update, and from which instance.
const sentAt = new Map();
const crossSamples = [];
const sameSamples = [];
// Cross-instance samples of edits made while no instance was being killed or started
// (outside the 10 s from the kill), to tell the steady state from the failover.
const steadyCross = [];
let killedAt = Infinity;
let backAt = Infinity;
let delivered = 0;
let catchUps = 0;
const onRemoteUpdate = (update, receiver) => {
  delivered++;
  const now = performance.now();
  for (const [client, clock] of Y.parseUpdateMeta(update).from) {
    const sent = sentAt.get(`${client}:${clock}`);
    // Only an edit's first arrival, and not the catch-up after a reconnect: that one
    // measures how long the receiver was away, not the fan-out.
    if (!sent || Y.getState(receiver.doc.store, client) !== clock) continue;
    if (sent.at < receiver.connectedAt) catchUps++;
    else if (sent.base === receiver.base) sameSamples.push(now - sent.at);
    else {
      crossSamples.push(now - sent.at);
      if (sent.at < killedAt || sent.at > Math.max(backAt, killedAt + 10_000)) steadyCross.push(now - sent.at);
    }
  }
};

const editors = [];
for (let i = 0; i < EDITORS; i++) {
  const user = users[i % users.length];
  const e = new EditorClient({ bases, first: Math.floor(i / DOCS) % 2, publicID: `load-doc-${i % DOCS}`, token: user.token, name: user.email, onRemoteUpdate });
  e.doc.on("update", (update, origin) => {
    if (origin === e) return;
    for (const [client, clock] of Y.parseUpdateMeta(update).from) sentAt.set(`${client}:${clock}`, { at: performance.now(), base: e.base });
  });
  editors.push(e);
}
for (let i = 0; i < editors.length; i += 20) await Promise.all(editors.slice(i, i + 20).map((e) => e.open()));
await sleep(1000);
const connected = instances.map((inst) => editors.filter((e) => e.base === inst.url).length);
const loaded = instances.map((i) => rssKiB(i.child.pid));
const perConnection = loaded.map((kib, k) => (kib - baseline[k]) / Math.max(1, connected[k]));

let edits = 0;
let drops = 0;
let running = true;
const began = performance.now();
// Each editor types every 100-500 ms, moves its cursor now and then, and drops its socket about once in 20 s.
const loops = editors.map(async (e) => {
  await sleep(random() * 500);
  while (running) {
    if (e.connected) {
      e.edit(random);
      edits++;
      if (random() < 0.1) e.moveCursor(Math.floor(random() * 20));
      if (random() < 0.015) {
        e.drop();
        drops++;
      }
    }
    await sleep(100 + random() * 400);
  }
});
const killAt = (SECONDS * 1000) / 2;
const chaos = (async () => {
  await sleep(killAt);
  if (!running) return;
  killedAt = performance.now();
  console.log(`t=${((performance.now() - began) / 1000).toFixed(1)} s: instance 1 killed`);
  await instances[0].crash();
  await sleep(5000);
  // Started again on a new port: the editors' list of addresses follows it.
  instances[0] = await start();
  bases[0] = instances[0].url;
  backAt = performance.now();
  console.log(`t=${((performance.now() - began) / 1000).toFixed(1)} s: instance 1 back`);
})();
await sleep(SECONDS * 1000);
running = false;
const elapsed = (performance.now() - began) / 1000;
await Promise.all(loops);
await chaos;

// Convergence: every editor against the service's state of its document.
const docsIDs = Array.from({ length: DOCS }, (_, i) => `load-doc-${i}`);
async function problems(base) {
  const found = [];
  for (const publicID of docsIDs) {
    const state = await serviceState(base, publicID, users[0].token);
    for (const e of editors.filter((x) => x.publicID === publicID)) {
      const why = difference(e.doc, state);
      if (why) found.push(`${publicID} client ${e.doc.clientID} on ${e.base}: ${why}`);
    }
  }
  return found;
}
const settleStart = performance.now();
let found = [];
for (const base of bases) {
  found = await problems(base);
  while (found.length > 0 && performance.now() - settleStart < 30000) {
    await sleep(500);
    found = await problems(base);
  }
  if (found.length > 0) break;
}
// Storage: a fresh instance reads every document from the file alone.
if (found.length === 0) {
  const fresh = await start();
  try {
    found = await problems(fresh.url);
  } finally {
    await fresh.stop();
  }
}
const settled = ((performance.now() - settleStart) / 1000).toFixed(1);
const engineLatency = await Promise.all(instances.map(async (inst) => (await fetch(`${inst.url}/dev/fanout-latency`)).json()));

for (const e of editors) e.close();
for (const inst of instances) await inst.stop();
await redis.stop();
await cluster?.stop();
rmSync(dir, { recursive: true, force: true });

const f = (n) => n.toFixed(1);
crossSamples.sort((a, b) => a - b);
sameSamples.sort((a, b) => a - b);
steadyCross.sort((a, b) => a - b);
console.log(`edits sent            ${edits} in ${f(elapsed)} s = ${f(edits / elapsed)} updates/s`);
console.log(`updates delivered     ${delivered} to editors = ${f(delivered / elapsed)} /s`);
console.log(
  `socket drops          ${drops} random, plus every socket of the killed instance; ${catchUps} edits reached an editor in its catch-up after reconnecting`,
);
console.log(
  `fan-out latency, editor to editor on another instance (${crossSamples.length} samples): p50 ${f(quantile(crossSamples, 0.5))} ms, p99 ${f(quantile(crossSamples, 0.99))} ms`,
);
console.log(
  `  of which outside the failover (not within 10 s of the kill) (${steadyCross.length} samples): p50 ${f(quantile(steadyCross, 0.5))} ms, p99 ${f(quantile(steadyCross, 0.99))} ms`,
);
console.log(
  `fan-out engine latency, publish to delivery between instances: ${engineLatency.map((l, i) => `instance ${i + 1} (${l.engine}, ${l.count} messages): p50 ${f(l.p50)} ms, p99 ${f(l.p99)} ms (event loop held up p99 ${f(l.eventLoopDelay.p99)} ms, max ${f(l.eventLoopDelay.max)} ms)`).join("; ")}`,
);
console.log(
  `relay latency, editor to editor on the same instance (${sameSamples.length} samples): p50 ${f(quantile(sameSamples, 0.5))} ms, p99 ${f(quantile(sameSamples, 0.99))} ms`,
);
console.log(
  `memory per connection ${perConnection.map((k, i) => `instance ${i + 1}: ${f(k)} KiB (${connected[i]} sockets, RSS ${(loaded[i] / 1024).toFixed(0)} MiB)`).join("; ")}`,
);
if (found.length > 0) {
  console.error(`NOT CONVERGED (seed ${seed}): ${found.length} replicas differ, e.g.\n  ${found.slice(0, 5).join("\n  ")}`);
  process.exit(1);
}
console.log(`converged: all ${EDITORS} replicas equal the service's state in memory and in storage (settled in ${settled} s)`);
