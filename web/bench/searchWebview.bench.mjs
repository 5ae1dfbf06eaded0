// Web-view figures of the local search index inside the real app (WebKitGTK, where the
// index lives in memory and is kept as an image in IndexedDB): build rate, query
// latency p50/p99, and restart (page reload) to the first answered search.
//   node web/bench/searchWebview.bench.mjs [--sizes 1000,10000]
// Needs the built app (TESSEL_APP_BINARY or build/shell/app/tessel-docs) and e2e's packages.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchApp, waitFor } = await import(join(here, "../../e2e/lib/app.mjs"));
const corpusSource = readFileSync(join(here, "searchCorpus.mjs"), "utf8").replace(/^export /gm, "");

const SEED = `
const [source, count, done] = arguments;
const { makeCorpus } = new Function(source + "; return { makeCorpus };")();
const { docs, queries } = makeCorpus(count);
window.__benchQueries = queries;
const req = indexedDB.open("tessel-local", 4);
req.onupgradeneeded = () => {
  const db = req.result;
  db.createObjectStore("documents", { keyPath: "publicID" }).createIndex("updatedAt", "updatedAt");
  db.createObjectStore("images", { keyPath: "id" }).createIndex("documentID", "documentID");
  db.createObjectStore("settings", { keyPath: "key" });
  db.createObjectStore("search_cache", { keyPath: "publicID" });
};
req.onsuccess = () => {
  const db = req.result;
  const tx = db.transaction(["documents", "search_cache"], "readwrite");
  for (const d of docs) {
    tx.objectStore("documents").put(d.record);
    tx.objectStore("search_cache").put({ publicID: d.record.publicID, textContent: JSON.stringify({ sentences: d.sentences }),
      lastIndexedAt: d.record.updatedAt, cacheVersion: 4 });
  }
  tx.oncomplete = () => { db.close(); done(queries); };
  tx.onerror = () => done("seed failed: " + tx.error);
};`;

const TIMED = `
const [queries, done] = arguments;
(async () => {
  const times = [];
  let hits = 0;
  for (const q of queries) {
    const s = performance.now();
    hits += (await window.__searchLocalDocuments(q)).length;
    times.push(performance.now() - s);
  }
  return { times, hits, at: performance.now() };
})().then(done, (e) => done({ error: String(e) }));`;

const IMAGE_SIZE = `
const done = arguments[0];
const req = indexedDB.open("tessel-search-image");
req.onsuccess = () => {
  const db = req.result;
  if (!db.objectStoreNames.contains("images")) { db.close(); return done(0); }
  const get = db.transaction("images").objectStore("images").get("search-index");
  get.onsuccess = () => { db.close(); done(get.result ? get.result.bytes.length : 0); };
};`;

const pct = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];

async function run(count) {
  const app = await launchApp();
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 600000 });
    await driver.get("app://localhost/index.html");
    await waitFor(() => driver.executeScript("return typeof window.__searchLocalDocuments === 'function'"), { message: "page" });
    const queries = await driver.executeAsyncScript(SEED, corpusSource, count);
    if (!Array.isArray(queries)) throw new Error(String(queries));

    const build = await driver.executeAsyncScript(TIMED, [queries[0]]);
    const warm = await driver.executeAsyncScript(TIMED, queries.slice(0, 20));
    const measured = await driver.executeAsyncScript(TIMED, queries);
    if (build.error || warm.error || measured.error) throw new Error(build.error || warm.error || measured.error);
    const times = measured.times.sort((a, b) => a - b);

    const imageBytes = await waitFor(() => driver.executeAsyncScript(IMAGE_SIZE), { timeout: 120000, message: "the kept index" });
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript("return typeof window.__searchLocalDocuments === 'function'"), { message: "reload" });
    const restart = await driver.executeAsyncScript(TIMED, [queries[1]]);
    console.log(
      JSON.stringify({
        documents: count,
        firstSearchIncludingBuildMs: Math.round(build.times[0]),
        buildDocsPerSecond: Math.round((count / build.times[0]) * 1000),
        queryP50Ms: +pct(times, 50).toFixed(2),
        queryP99Ms: +pct(times, 99).toFixed(2),
        meanHitsPerQuery: +(measured.hits / queries.length).toFixed(1),
        imageBytes,
        restartFirstSearchMs: Math.round(restart.times[0]),
        restartFirstAnswerSinceNavigationMs: Math.round(restart.at),
      }),
    );
  } finally {
    await app.quit();
  }
}

const arg = process.argv.indexOf("--sizes");
const sizes = arg > 0 ? process.argv[arg + 1].split(",").map(Number) : [1000, 10000];
for (const n of sizes) await run(n);
process.exit(0);
