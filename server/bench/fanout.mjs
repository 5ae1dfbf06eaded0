// Fan-out engines side by side: PostgreSQL LISTEN/NOTIFY and Redis pub/sub carrying the
// same stream of messages (update-sized, with an occasional large one past NOTIFY's
// limit) between two instances at rising rates; prints delivery latency p50/p99/max.
//   npm run bench:fanout [-- --seconds 5]
import { parseArgs } from "node:util";
import { createFanout } from "../src/fanout/index.ts";
import { quantile } from "../src/fanout/latency.ts";
import { startPostgres } from "../testing/postgres.mjs";
import { redisInstalled, startRedis } from "../testing/redis.mjs";

const { values } = parseArgs({ options: { seconds: { type: "string", default: "5" } } });
const seconds = Number(values.seconds);
const RATES = [500, 2000, 5000];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function payload(i) {
  // Mostly keystroke-sized updates; one in 200 is a 20 kB paste.
  const size = i % 200 === 0 ? 20_000 : 40 + (i % 160);
  return new Uint8Array(size).fill(i & 0xff);
}

async function measure(address, rate) {
  const a = createFanout(address);
  const b = createFanout(address);
  await a.start();
  await b.start();
  const samples = [];
  let received = 0;
  b.latency.onSample((ms) => samples.push(ms));
  b.subscribe(() => received++);
  let sent = 0;
  const started = performance.now();
  const end = started + seconds * 1000;
  while (performance.now() < end) {
    const due = Math.floor(((performance.now() - started) / 1000) * rate);
    for (; sent < due; sent++) a.publish({ kind: "update", publicID: `doc${sent % 50}`, update: payload(sent) });
    await sleep(1);
  }
  const deadline = performance.now() + 5000;
  while (received < sent && performance.now() < deadline) await sleep(10);
  await a.close();
  await b.close();
  samples.sort((x, y) => x - y);
  return { sent, received, p50: quantile(samples, 0.5), p99: quantile(samples, 0.99), max: samples.at(-1) ?? 0 };
}

const engines = [];
const pgServer = await startPostgres();
engines.push({ name: "postgres LISTEN/NOTIFY", address: pgServer.url, stop: () => pgServer.stop() });
if (redisInstalled()) {
  const redis = await startRedis();
  engines.push({ name: "redis pub/sub", address: redis.url, stop: () => redis.stop() });
} else {
  console.log("redis-server is not installed: only PostgreSQL is measured");
}

const f = (n) => n.toFixed(2).padStart(8);
console.log(`fan-out delivery latency, ${seconds} s per rate, one publisher and one subscriber instance (ms)`);
console.log(`${"engine".padEnd(24)} ${"msg/s".padStart(6)} ${"p50".padStart(8)} ${"p99".padStart(8)} ${"max".padStart(8)}  delivered`);
const results = {};
try {
  for (const rate of RATES) {
    for (const engine of engines) {
      const r = await measure(engine.address, rate);
      (results[engine.name] ??= {})[rate] = r;
      console.log(`${engine.name.padEnd(24)} ${String(rate).padStart(6)} ${f(r.p50)} ${f(r.p99)} ${f(r.max)}  ${r.received}/${r.sent}`);
    }
  }
} finally {
  for (const engine of engines) await engine.stop();
}
if (engines.length === 2) {
  const [pgName, redisName] = engines.map((e) => e.name);
  for (const rate of RATES) {
    const ratio = results[pgName][rate].p99 / Math.max(0.001, results[redisName][rate].p99);
    console.log(`at ${rate} msg/s: p99 postgres / redis = ${ratio.toFixed(2)}`);
  }
}
