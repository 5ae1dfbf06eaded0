// Node-side figures of the local search index with the real SQLite wasm build:
// build rate, query latency p50/p99 at 1,000 and 10,000 documents, and the restart
// from a saved image (the path the desktop web view takes).
//   cd web && npx tsx bench/searchNode.bench.ts [--sizes 1000,10000]
import { LocalFTS5Search, type LocalSearchDeps } from "../src/search/model/localFts5Search";
import { inProcessWorker, memoryImageStore } from "../src/search/model/testing/inProcessWorker";
import type { LocalDocumentRecord, SearchCacheEntry } from "../src/storage/localStores";
import { MetadataChannel } from "../src/storage/metadataChannel";
// @ts-expect-error plain ES module shared with the page benchmark
import { makeCorpus, percentile } from "./searchCorpus.mjs";

type Doc = { record: LocalDocumentRecord; sentences: string[] };

function deps(docs: Doc[], images: ReturnType<typeof memoryImageStore>, loads: { n: number }): LocalSearchDeps {
  const byId = new Map(docs.map((d) => [d.record.publicID, d]));
  const sorted = [...docs].map((d) => d.record).sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
  const cache = new Map<string, SearchCacheEntry>();
  return {
    createWorker: () => inProcessWorker({ imageStore: images, saveDelayMs: 50 }),
    documents: { get: async (id) => byId.get(id)?.record, getAllSortedByUpdatedAt: async () => sorted },
    cache: {
      get: async (id) => cache.get(id),
      put: async (e) => cache.set(e.publicID, e),
      delete: async (id) => cache.delete(id),
      clearAll: async () => cache.clear(),
    },
    loadContentSentences: async (id) => {
      loads.n++;
      return byId.get(id)?.sentences ?? [];
    },
    channel: new MetadataChannel(`bench-${Math.random()}`),
    alert: () => {},
  };
}

async function run(size: number) {
  const { docs, queries } = makeCorpus(size) as { docs: Doc[]; queries: string[] };
  const chunks = docs.reduce((n, d) => n + d.sentences.length + 1, 0);
  const images = memoryImageStore();
  const loads = { n: 0 };

  const t0 = performance.now();
  const first = new LocalFTS5Search(deps(docs, images, loads));
  await first.initialize();
  const buildMs = performance.now() - t0;

  for (const q of queries.slice(0, 20)) await first.search(q);
  const times: number[] = [];
  let hits = 0;
  for (const q of queries) {
    const s = performance.now();
    hits += (await first.search(q)).length;
    times.push(performance.now() - s);
  }
  times.sort((a, b) => a - b);
  await first.destroy();

  loads.n = 0;
  const r0 = performance.now();
  const second = new LocalFTS5Search(deps(docs, images, loads));
  await second.search(queries[0]);
  const restartMs = performance.now() - r0;
  await second.reconciled;
  await second.destroy();

  console.log(
    JSON.stringify({
      documents: size,
      chunks,
      buildMs: Math.round(buildMs),
      buildDocsPerSecond: Math.round((size / buildMs) * 1000),
      queryP50Ms: +percentile(times, 50).toFixed(3),
      queryP99Ms: +percentile(times, 99).toFixed(3),
      meanHitsPerQuery: +(hits / queries.length).toFixed(1),
      imageBytes: images.bytes?.length ?? 0,
      restartToFirstAnswerMs: Math.round(restartMs),
      contentLoadsOnRestart: loads.n,
    }),
  );
}

const arg = process.argv.indexOf("--sizes");
const sizes = arg > 0 ? process.argv[arg + 1].split(",").map(Number) : [1000, 10000];
for (const n of sizes) await run(n);
process.exit(0); // the metadata channels would keep Node alive
