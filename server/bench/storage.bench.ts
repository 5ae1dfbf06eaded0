// Figures of the CRDT store on each storage engine, side by side in one run: appends
// per second (one document written by one socket, and 50 documents at once), each
// append's latency while background folds run (p50/p99: a writer waiting on a fold
// shows here), and loading a document from its appended rows versus from its folded
// snapshot.
//   cd server && npx tsx bench/storage.bench.ts [--updates 4000]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import * as Y from "yjs";
import { migrations } from "../src/migrations.ts";
import { migrate, openDatabase, type Database } from "../src/storage/database.ts";
import { COMPACT_AFTER_ROWS, YjsStore } from "../src/yjsStore.ts";
import { postgresBinDir, startPostgres } from "../testing/postgres.mjs";

const { values } = parseArgs({ options: { updates: { type: "string", default: "4000" } } });
const UPDATES = Number(values.updates);
const DOCS = 50;

const percentile = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))]!;

/** One keystroke each, as an editor sends them. */
function keystrokes(n: number): Uint8Array[] {
  const doc = new Y.Doc();
  const text = new Y.XmlText();
  const p = new Y.XmlElement("paragraph");
  p.insert(0, [text]);
  doc.getXmlFragment("prosemirror").insert(0, [p]);
  const out = [Y.encodeStateAsUpdate(doc)];
  for (let i = 1; i < n; i++) {
    const sv = Y.encodeStateVector(doc);
    text.insert(text.length, String.fromCharCode(97 + (i % 26)));
    out.push(Y.encodeStateAsUpdate(doc, sv));
  }
  return out;
}

async function measure(name: string, db: Database) {
  await migrate(db, migrations);
  const store = new YjsStore(db);
  const updates = keystrokes(UPDATES);

  const latencies: number[] = [];
  let t0 = performance.now();
  for (const u of updates) {
    const s = performance.now();
    await store.applyUpdate("solo", u);
    latencies.push(performance.now() - s);
  }
  const soloRate = UPDATES / ((performance.now() - t0) / 1000);
  await store.settled();

  const perDoc = Math.ceil(UPDATES / DOCS);
  const docs = Array.from({ length: DOCS }, () => keystrokes(perDoc));
  t0 = performance.now();
  await Promise.all(
    docs.map(async (us, d) => {
      for (const u of us) await store.applyUpdate(`doc${d}`, u);
    }),
  );
  const manyRate = (perDoc * DOCS) / ((performance.now() - t0) / 1000);
  await store.settled();

  // Loading: the same content as COMPACT_AFTER_ROWS - 1 appended rows, then as one folded row.
  const rowsDoc = keystrokes(COMPACT_AFTER_ROWS - 1);
  for (const u of rowsDoc) await db.run("INSERT INTO yjs_updates (public_id, data) VALUES (?, ?)", ["rows", u]);
  await db.run("INSERT INTO yjs_updates (public_id, data) VALUES (?, ?)", ["folded", Y.mergeUpdates(rowsDoc)]);
  const load = async (id: string) => {
    const times: number[] = [];
    for (let i = 0; i < 20; i++) {
      const fresh = new YjsStore(db);
      const s = performance.now();
      await fresh.getDoc(id);
      times.push(performance.now() - s);
    }
    return percentile(times, 50);
  };
  const [fromRows, fromFold] = [await load("rows"), await load("folded")];
  const left = (await db.get<{ n: number }>("SELECT COUNT(*) AS n FROM yjs_updates WHERE public_id = ?", ["solo"]))!.n;

  console.log(
    `${name.padEnd(16)} ${soloRate.toFixed(0).padStart(7)} /s ${manyRate.toFixed(0).padStart(8)} /s` +
      `   ${percentile(latencies, 50).toFixed(2).padStart(6)} ${percentile(latencies, 99).toFixed(2).padStart(6)} ms` +
      `   ${String(left).padStart(4)}   ${fromRows.toFixed(2).padStart(6)} ${fromFold.toFixed(2).padStart(6)} ms`,
  );
  await db.close();
}

console.log(`${UPDATES} keystrokes; fold after ${COMPACT_AFTER_ROWS} rows`);
console.log(`engine           one doc    ${DOCS} docs   append p50    p99   rows   load ${COMPACT_AFTER_ROWS - 1} rows / 1 fold`);
await measure("sqlite memory", await openDatabase("sqlite::memory:"));
const dir = mkdtempSync(join(tmpdir(), "tessel-bench-"));
try {
  await measure("sqlite file", await openDatabase(join(dir, "bench.db")));
} finally {
  rmSync(dir, { recursive: true, force: true });
}
if (postgresBinDir()) {
  const pg = await startPostgres();
  try {
    await measure("postgres", await openDatabase(pg.url));
  } finally {
    await pg.stop();
  }
} else console.log("postgres         (not installed)");
