import { describe, expect, it, vi } from "vitest";
import type { LocalDocumentRecord, SearchCacheEntry } from "../../storage/localStores";
import { MetadataChannel } from "../../storage/metadataChannel";
import { CONCURRENT_TAB_ALERT, LocalFTS5Search, type LocalSearchDeps } from "./localFts5Search";
import { inProcessWorker, memoryImageStore, type InProcessWorkerOptions } from "./testing/inProcessWorker";
import type { WorkerRequest } from "./workerProtocol";

const OLD = "2024-01-01T00:00:00.000Z";

function record(publicID: string, title: string, updatedAt = OLD): LocalDocumentRecord {
  return { publicID, title, emojiIcon: "📄", createdAt: OLD, updatedAt, editedAt: OLD };
}

/** Statements sent to the worker that change the index, as "SQL | first bound value". */
function writesOf(sent: WorkerRequest[]): string[] {
  const statements = sent.flatMap((m) => (m.type === "batch" ? m.statements : m.type === "exec" ? [m] : []));
  return statements.filter((s) => !/^\s*(select|pragma user_version$)/i.test(s.sql)).map((s) => `${s.sql.split("(")[0].trim()} | ${String(s.bind?.[0] ?? "")}`);
}

function setup(docs: Record<string, [LocalDocumentRecord, string[]]>, workerOptions: InProcessWorkerOptions = {}, cache = new Map<string, SearchCacheEntry>()) {
  const records = new Map(Object.entries(docs).map(([id, [r]]) => [id, r]));
  const content = new Map(Object.entries(docs).map(([id, [, s]]) => [id, s]));
  const sent: WorkerRequest[] = [];
  const channel = new MetadataChannel(`test-${Math.random()}`);
  const loads: string[] = [];
  const alerts: string[] = [];
  let workers = 0;
  let lastWorker: ReturnType<typeof inProcessWorker> | null = null;
  const deps: LocalSearchDeps = {
    createWorker: () => {
      workers++;
      const worker = inProcessWorker(workerOptions);
      lastWorker = worker;
      const post = worker.postMessage.bind(worker);
      worker.postMessage = (m) => {
        sent.push(m);
        post(m);
      };
      return worker;
    },
    documents: {
      get: async (id) => records.get(id),
      getAllSortedByUpdatedAt: async () => [...records.values()].sort((a, b) => b.updatedAt.localeCompare(a.updatedAt)),
    },
    cache: {
      get: async (id) => cache.get(id),
      put: async (e) => cache.set(e.publicID, e),
      delete: async (id) => cache.delete(id),
      clearAll: async () => cache.clear(),
    },
    loadContentSentences: async (id) => {
      loads.push(id);
      return content.get(id) ?? [];
    },
    channel,
    alert: (m) => alerts.push(m),
    sleep: async () => {},
  };
  const search = new LocalFTS5Search(deps);
  return { search, deps, records, content, cache, channel, loads, alerts, sent, workers: () => workers, worker: () => lastWorker! };
}

describe("LocalFTS5Search queries", () => {
  const many = Array.from({ length: 10 }, (_, i) => `Budget line ${i} mentions the budget again.`);
  const env = () =>
    setup({
      a: [record("a", "Project analysis"), ["Nothing here.", "We met about the budget."]],
      b: [record("b", "Notes"), ["The project analysis is due.", 'He said "quoted" twice.', "Tags <b>&</b> stay text."]],
      c: [record("c", "Budget"), many],
    });

  it("requires every prefix term and puts title hits first", async () => {
    const { search } = env();
    const hits = await search.search("pro ana");
    expect(hits.map((h) => [h.documentId, h.contentType])).toEqual([
      ["a", "title"],
      ["b", "content"],
    ]);
    expect(hits[0]._highlightResult.content).toEqual({
      matchedWords: ["pro", "ana"],
      value: "<mark>Project</mark> <mark>analysis</mark>",
    });
    expect(hits.map((h) => h.__position)).toEqual([0, 1]);
    expect(hits[1].documents).toEqual({ publicID: "b", title: "Notes", emojiIcon: "📄", updatedAt: OLD });
    await search.destroy();
  });

  it("caps hits at 4 per document, title first whatever the score", async () => {
    const { search } = env();
    const hits = await search.search("budget");
    expect(hits[0]).toMatchObject({ documentId: "c", contentType: "title" });
    expect(hits.filter((h) => h.documentId === "c")).toHaveLength(4);
    expect(hits.filter((h) => h.documentId === "a")).toHaveLength(1);
    await search.destroy();
  });

  it("matches quotes literally and escapes the snippet outside the marks", async () => {
    const { search } = env();
    expect((await search.search('"quoted"')).map((h) => h.content)).toEqual(['He said "quoted" twice.']);
    expect(await search.search('quo"ted')).toEqual([]);
    const [tag] = await search.search("tags");
    expect(tag._highlightResult.content.value).toBe("<mark>Tags</mark> &lt;b&gt;&amp;&lt;/b&gt; stay text.");
    await search.destroy();
  });

  it("answers a blank query without starting the index", async () => {
    const { search, workers } = env();
    expect(await search.search("   ")).toEqual([]);
    expect(workers()).toBe(0);
  });

  it("stops at 50 results", async () => {
    const docs: Record<string, [LocalDocumentRecord, string[]]> = {};
    for (let i = 0; i < 30; i++) docs[`d${i}`] = [record(`d${i}`, `Alpha ${i}`), ["alpha one.", "alpha two."]];
    const { search } = setup(docs);
    const hits = await search.search("alpha");
    expect(hits).toHaveLength(50);
    expect(hits[49].__position).toBe(49);
    await search.destroy();
  });
});

describe("LocalFTS5Search sentence extraction", () => {
  it("uses a current cache entry and reloads a stale one", async () => {
    const { search, cache, loads } = setup({ a: [record("a", "A", "2024-05-01T00:00:00.000Z"), ["From content."]] });
    cache.set("a", { publicID: "a", textContent: JSON.stringify({ sentences: ["From cache."] }), lastIndexedAt: "2024-06-01T00:00:00.000Z", cacheVersion: 4 });
    await search.initialize();
    expect(loads).toEqual([]);
    expect(await search.search("cache")).toHaveLength(1);
    await search.destroy();

    const stale = setup({ a: [record("a", "A", "2024-05-01T00:00:00.000Z"), ["From content."]] });
    stale.cache.set("a", { publicID: "a", textContent: "{not json", lastIndexedAt: "2024-06-01T00:00:00.000Z", cacheVersion: 4 });
    await stale.search.initialize();
    expect(stale.loads).toEqual(["a"]);
    expect(JSON.parse(stale.cache.get("a")!.textContent)).toEqual({ sentences: ["From content."] });
    await stale.search.destroy();
  });

  it("retries a fresh empty document once and gives up on an old one", async () => {
    const fresh = setup({ n: [record("n", "New", new Date().toISOString()), []] });
    let calls = 0;
    fresh.deps.loadContentSentences = async () => (++calls === 1 ? [] : ["Arrived late."]);
    await fresh.search.initialize();
    expect(calls).toBe(2);
    expect(await fresh.search.search("late")).toHaveLength(1);
    await fresh.search.destroy();

    const old = setup({ o: [record("o", "Old"), []] });
    await old.search.initialize();
    expect(old.loads).toEqual(["o"]);
    expect(old.cache.has("o")).toBe(false);
    expect((await old.search.search("old")).map((h) => h.contentType)).toEqual(["title"]);
    await old.search.destroy();
  });

  it("indexes the title only when content cannot be loaded", async () => {
    const env = setup({ a: [record("a", "Broken"), []] });
    env.deps.loadContentSentences = async () => {
      throw new Error("Timed out");
    };
    vi.spyOn(console, "error").mockImplementation(() => {});
    await env.search.initialize();
    expect((await env.search.search("broken")).map((h) => h.contentType)).toEqual(["title"]);
    await env.search.destroy();
  });
});

describe("LocalFTS5Search follows the metadata channel", () => {
  it("indexes created, re-indexes updated and removes deleted documents", async () => {
    const env = setup({});
    await env.search.initialize();
    env.records.set("x", record("x", "Zebra"));
    env.content.set("x", ["Stripes everywhere."]);
    env.channel.broadcast({ type: "document-created", publicID: "x", timestamp: 1 });
    await vi.waitFor(async () => expect(await env.search.search("stripes")).toHaveLength(1));

    env.content.set("x", ["Spots now."]);
    env.records.set("x", record("x", "Leopard", "2024-02-01T00:00:00.000Z"));
    env.channel.broadcast({ type: "document-updated", publicID: "x", timestamp: 2 });
    await vi.waitFor(async () => expect(await env.search.search("spots")).toHaveLength(1));
    expect(await env.search.search("stripes")).toEqual([]);

    // An edit time or a rename leaves the text as indexed: its sentences stay put.
    env.sent.length = 0;
    env.records.set("x", record("x", "Cheetah", "2024-03-01T00:00:00.000Z"));
    await env.search.reindexDocument("x");
    expect(env.loads.filter((id) => id === "x")).toHaveLength(3);
    expect(writesOf(env.sent)).toEqual([
      "INSERT OR REPLACE INTO documents | x",
      "DELETE FROM document_chunks_fts WHERE publicID = ? AND content_type = 'title' | x",
      "INSERT INTO document_chunks_fts | Cheetah",
    ]);
    expect((await env.search.search("cheetah")).map((h) => h.documents.updatedAt)).toEqual(["2024-03-01T00:00:00.000Z"]);
    expect(await env.search.search("leopard")).toEqual([]);

    env.records.delete("x");
    env.channel.broadcast({ type: "document-deleted", publicID: "x", timestamp: 3 });
    await vi.waitFor(async () => expect(await env.search.search("leopard")).toEqual([]));
    expect(env.cache.has("x")).toBe(false);
    await env.search.destroy();
  });
});

describe("LocalFTS5Search start-up", () => {
  it("shows the alert and fails when another window holds the database, then tries again", async () => {
    const env = setup(
      {},
      {
        patchSqlite: (s) => ({
          ...s,
          installOpfsSAHPoolVfs: async () => {
            throw new Error("NoModificationAllowedError: locked");
          },
        }),
      },
    );
    await expect(env.search.search("x")).rejects.toThrow("NoModificationAllowedError: locked");
    expect(env.alerts).toEqual([CONCURRENT_TAB_ALERT]);
    await expect(env.search.initialize()).rejects.toThrow();
    expect(env.workers()).toBe(2);
    expect(env.alerts).toHaveLength(2);
  });

  it("falls back to memory when the pool is unsupported", async () => {
    const env = setup(
      { a: [record("a", "Alpha"), []] },
      {
        patchSqlite: (s) => ({
          ...s,
          installOpfsSAHPoolVfs: async () => {
            throw new DOMException("Backend does not support this operation", "NotSupportedError");
          },
        }),
      },
    );
    expect(await env.search.search("alpha")).toHaveLength(1);
    expect(env.search.storage).toBe("memory");
    expect(env.alerts).toEqual([]);
    await env.search.destroy();
  });

  it("restarts from the saved image without reloading content, catching up on changes", async () => {
    const images = memoryImageStore();
    const docs = { a: [record("a", "Apple"), ["Red fruit."]], b: [record("b", "Banana"), ["Yellow fruit."]] } as Record<
      string,
      [LocalDocumentRecord, string[]]
    >;
    const first = setup(docs, { imageStore: images });
    await first.search.initialize();
    expect(first.search.storage).toBe("memory");
    await first.search.destroy();
    expect(images.bytes?.length).toBeGreaterThan(0);

    const second = setup(docs, { imageStore: images });
    second.records.set("b", record("b", "Blueberry", "2024-03-01T00:00:00.000Z"));
    second.content.set("b", ["Blue fruit."]);
    second.records.delete("a");
    await second.search.initialize();
    expect(second.search.storage).toBe("memory-restored");
    expect(await second.search.search("yellow")).toHaveLength(1); // searchable before catching up
    await second.search.reconciled;
    expect(second.loads).toEqual(["b"]);
    expect(await second.search.search("fruit")).toMatchObject([{ documentId: "b", content: "Blue fruit." }]);
    expect(await second.search.search("apple")).toEqual([]);
    await second.search.destroy();
  });

  it("rebuilds when the saved image is damaged", async () => {
    const images = memoryImageStore();
    images.bytes = new Uint8Array(8192).fill(7);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const env = setup({ a: [record("a", "Apple"), ["Red fruit."]] }, { imageStore: images });
    expect(await env.search.search("red")).toHaveLength(1);
    expect(env.search.storage).toBe("memory");
    await env.search.destroy();
  });
});

describe("LocalFTS5Search catching up after a restart", () => {
  const LATER = new Date(Date.now() + 60_000).toISOString();
  const fruit = (): Record<string, [LocalDocumentRecord, string[]]> => ({
    a: [record("a", "Apple"), ["Red fruit."]],
    b: [record("b", "Banana"), ["Yellow fruit."]],
    d: [record("d", "Date"), ["Brown fruit."]],
    e: [record("e", "Elderberry"), ["Dark fruit."]],
  });

  /** A first run that indexes `fruit()` and keeps its image; the sentence cache outlives it. */
  async function firstRun() {
    const images = memoryImageStore();
    const first = setup(fruit(), { imageStore: images });
    await first.search.initialize();
    await first.search.destroy();
    return { images, cache: first.cache };
  }

  it("does no indexing work when nothing changed", async () => {
    const { images, cache } = await firstRun();
    const second = setup(fruit(), { imageStore: images }, cache);
    await second.search.initialize();
    await second.search.reconciled;
    expect(writesOf(second.sent)).toEqual([]);
    expect(second.loads).toEqual([]);
    expect((await second.search.search("fruit")).map((h) => h.documentId).sort()).toEqual(["a", "b", "d", "e"]);
    await second.search.destroy();
  });

  it("indexes each change made while closed, and only what changed", async () => {
    const { images, cache } = await firstRun();
    const second = setup(fruit(), { imageStore: images }, cache);
    second.records.set("a", record("a", "Apple", LATER));
    second.content.set("a", ["Green fruit."]);
    second.records.set("b", record("b", "Blueberry", LATER));
    second.records.set("c", record("c", "Cherry", LATER));
    second.content.set("c", ["Small fruit."]);
    second.records.delete("d");
    await second.search.initialize();
    await second.search.reconciled;

    const titles = async (q: string) => (await second.search.search(q)).map((h) => `${h.documentId}:${h.contentType}:${h.content}`);
    expect(await titles("fruit")).toEqual(
      expect.arrayContaining(["a:content:Green fruit.", "b:content:Yellow fruit.", "c:content:Small fruit.", "e:content:Dark fruit."]),
    );
    expect(await titles("fruit")).toHaveLength(4);
    expect(await titles("blueberry")).toEqual(["b:title:Blueberry"]);
    expect(await titles("banana")).toEqual([]);
    expect(await titles("red")).toEqual([]);
    // A record newer than its cached sentences is read again, renamed or not; but the
    // renamed document keeps its indexed sentences, and the untouched one costs nothing.
    expect(second.loads.sort()).toEqual(["a", "b", "c"]);
    const writes = writesOf(second.sent);
    expect(writes.filter((w) => w.endsWith("| b"))).not.toContain("DELETE FROM document_chunks_fts WHERE publicID = ? | b");
    expect(writes.filter((w) => w.includes("| e") || w.includes("Elderberry"))).toEqual([]);
    await second.search.destroy();
  });

  it("redoes only the row of a document whose last write the saved image missed", async () => {
    const images = memoryImageStore();
    const first = setup(fruit(), { imageStore: images, saveDelayMs: 60_000 });
    await first.search.initialize();
    await (await first.worker().core).flush();
    const saved = images.bytes;
    // A new edit time (same text) and a new document reach the index, and the page
    // reloads before the image is saved again.
    const now = new Date().toISOString();
    first.records.set("a", record("a", "Apple", now));
    await first.search.reindexDocument("a");
    first.records.set("c", record("c", "Cherry", now));
    first.content.set("c", ["Small fruit."]);
    first.channel.broadcast({ type: "document-created", publicID: "c", timestamp: 1 });
    await vi.waitFor(async () => expect(await first.search.search("cherry")).toHaveLength(1));
    images.bytes = saved;

    const second = setup({}, { imageStore: images }, first.cache);
    for (const [id, r] of first.records) second.records.set(id, r);
    await second.search.initialize();
    await second.search.reconciled;
    expect(second.loads).toEqual([]);
    expect(writesOf(second.sent).sort()).toEqual([
      "INSERT INTO document_chunks_fts | Cherry",
      "INSERT INTO document_chunks_fts | c",
      "INSERT OR REPLACE INTO documents | a",
      "INSERT OR REPLACE INTO documents | c",
    ]);
    expect((await second.search.search("apple")).map((h) => h.documents.updatedAt)).toEqual([now]);
    expect(await second.search.search("small")).toHaveLength(1);
    await second.search.destroy();
    await first.search.destroy();
  });

  it("keeps an index of the previous version, adding its digests as documents change", async () => {
    const images = memoryImageStore();
    const old = await inProcessWorker({ imageStore: images }).core;
    let id = 0;
    for (const sql of [
      "CREATE TABLE documents (publicID TEXT PRIMARY KEY, title TEXT NOT NULL, emojiIcon TEXT NOT NULL DEFAULT '', updatedAt TEXT NOT NULL)",
      "CREATE VIRTUAL TABLE document_chunks_fts USING fts5(content, content_type UNINDEXED, publicID UNINDEXED, chunk_index UNINDEXED)",
      `INSERT INTO documents VALUES ('a', 'Apple', '📄', '${OLD}'), ('b', 'Banana', '📄', '${OLD}')`,
      "INSERT INTO document_chunks_fts VALUES ('Apple', 'title', 'a', 0), ('Red fruit.', 'content', 'a', 1), ('Banana', 'title', 'b', 0), ('Yellow fruit.', 'content', 'b', 1)",
      "PRAGMA user_version = 2",
    ])
      await old.handle({ id: ++id, type: "exec", sql });
    await old.flush();

    const env = setup({ a: [record("a", "Apple"), ["Red fruit."]], b: [record("b", "Banana", LATER), ["Yellow fruit."]] }, { imageStore: images });
    await env.search.initialize();
    await env.search.reconciled;
    expect(env.search.storage).toBe("memory-restored");
    expect(env.loads).toEqual(["b"]);
    expect(writesOf(env.sent)).toContain("DELETE FROM document_chunks_fts WHERE publicID = ? | b");
    expect((await env.search.search("fruit")).map((h) => h.content).sort()).toEqual(["Red fruit.", "Yellow fruit."]);
    await env.search.destroy();

    const again = setup({ a: [record("a", "Apple"), ["Red fruit."]], b: [record("b", "Banana", LATER), ["Yellow fruit."]] }, { imageStore: images });
    await again.search.initialize();
    await again.search.reconciled;
    expect(writesOf(again.sent)).toEqual([]);
    await again.search.destroy();
  });
});
