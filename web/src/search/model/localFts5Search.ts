// The local full-text index: SQLite FTS5 in a dedicated worker, fed from the local
// document records and the sentence cache, kept current by the metadata channel.
import type { LocalDocumentRecord, SearchCacheEntry } from "../../storage/localStores";
import { SEARCH_CACHE_VERSION } from "../../storage/localStores";
import type { MetadataChannel, MetadataNotice } from "../../storage/metadataChannel";
import { SEARCH_SQL, buildMatchExpression, rowsToResults, type SearchResult } from "./searchQuery";
import type { BindValue, StorageMode, WorkerMessage, WorkerRequest } from "./workerProtocol";

const SCHEMA_VERSION = 2;
const FRESH_DOCUMENT_MS = 120_000;
const FRESH_RETRY_DELAY_MS = 800;
const BULK_ROWS = 128;
const EXTRACT_LANES = 8;
export const CONCURRENT_TAB_ALERT = "Search is unavailable: Tessel Docs is already open in another tab. Close the other tab to enable search here.";

export interface WorkerLike {
  postMessage(message: WorkerRequest): void;
  terminate(): void;
  onmessage: ((e: { data: unknown }) => void) | null;
  onerror: ((e: { message?: string }) => void) | null;
}

export interface LocalSearchDeps {
  createWorker(): WorkerLike;
  documents: {
    get(id: string): Promise<LocalDocumentRecord | undefined>;
    getAllSortedByUpdatedAt(): Promise<LocalDocumentRecord[]>;
  };
  cache: {
    get(id: string): Promise<SearchCacheEntry | undefined>;
    put(entry: SearchCacheEntry): Promise<unknown>;
    delete(id: string): Promise<unknown>;
    clearAll(): Promise<unknown>;
  };
  loadContentSentences(publicID: string): Promise<string[]>;
  channel: Pick<MetadataChannel, "subscribe">;
  alert(message: string): void;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

const SCHEMA_SQL = [
  `CREATE TABLE IF NOT EXISTS documents (publicID TEXT PRIMARY KEY, title TEXT NOT NULL,
     emojiIcon TEXT NOT NULL DEFAULT '', updatedAt TEXT NOT NULL)`,
  `CREATE VIRTUAL TABLE IF NOT EXISTS document_chunks_fts USING fts5(content, content_type UNINDEXED,
     publicID UNINDEXED, chunk_index UNINDEXED)`,
];

type RequestBody = WorkerRequest extends infer R ? (R extends unknown ? Omit<R, "id"> : never) : never;

export class LocalFTS5Search {
  private worker: WorkerLike | null = null;
  private nextId = 1;
  private pending = new Map<number, { resolve(v: unknown[]): void; reject(e: Error): void }>();
  private initializing: Promise<void> | null = null;
  private ready = false;
  private building: Promise<void> | null = null;
  private unsubscribe: (() => void) | null = null;
  /** Catching up after a restart with a kept index; resolves when done. */
  reconciled: Promise<void> = Promise.resolve();
  storage: StorageMode | null = null;

  constructor(private readonly deps: LocalSearchDeps) {}

  private now(): number {
    return this.deps.now ? this.deps.now() : Date.now();
  }

  private sleep(ms: number): Promise<void> {
    return this.deps.sleep ? this.deps.sleep(ms) : new Promise((r) => setTimeout(r, ms));
  }

  initialize(): Promise<void> {
    if (this.ready) return Promise.resolve();
    if (!this.initializing) {
      this.initializing = this.runInitialize().finally(() => {
        this.initializing = null;
      });
    }
    return this.initializing;
  }

  private async runInitialize(): Promise<void> {
    await this.startWorker();
    try {
      const rows = await this.exec("PRAGMA user_version", [], true);
      const version = Number((rows[0] as unknown[] | undefined)?.[0] ?? 0);
      if (version < SCHEMA_VERSION) {
        for (const sql of SCHEMA_SQL) await this.exec(sql);
        await this.runBuild();
        await this.exec(`PRAGMA user_version = ${SCHEMA_VERSION}`);
      } else {
        this.reconciled = this.reconcile().catch((err) => console.error("[LocalFTS5Search] catch-up failed", err));
      }
    } catch (err) {
      this.stopWorker();
      throw err;
    }
    this.unsubscribe = this.deps.channel.subscribe("*", (n) => void this.onNotice(n));
    this.ready = true;
  }

  private startWorker(): Promise<void> {
    return new Promise<void>((resolve, reject) => {
      const worker = this.deps.createWorker();
      this.worker = worker;
      let started = false;
      worker.onerror = (e) => {
        const err = new Error(e?.message || "Search worker failed");
        if (!started) {
          started = true;
          this.stopWorker();
          reject(err);
        } else this.failPending(err);
      };
      worker.onmessage = (e) => {
        const msg = e.data as WorkerMessage;
        if (!started) {
          started = true;
          if ("type" in msg && msg.type === "initialized") {
            this.storage = msg.storage ?? null;
            return resolve();
          }
          const failure = msg as { type?: string; error?: string; errorType?: string };
          this.stopWorker();
          if (failure.errorType === "concurrent-tab") this.deps.alert(CONCURRENT_TAB_ALERT);
          return reject(new Error(failure.error || "SQLite SAH Pool init failed"));
        }
        this.onAnswer(msg);
      };
    });
  }

  private onAnswer(msg: WorkerMessage): void {
    if (!msg || typeof msg !== "object" || !("id" in msg) || typeof msg.id !== "number") return;
    const waiter = this.pending.get(msg.id);
    if (!waiter) return;
    this.pending.delete(msg.id);
    if ("error" in msg) waiter.reject(new Error(msg.error));
    else waiter.resolve(((msg.result as { resultRows?: unknown[] }).resultRows ?? []) as unknown[]);
  }

  private failPending(err: Error): void {
    for (const w of this.pending.values()) w.reject(err);
    this.pending.clear();
  }

  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.ready = false;
    this.failPending(new Error("Search worker stopped"));
  }

  private request(body: RequestBody): Promise<unknown[]> {
    const worker = this.worker;
    if (!worker) return Promise.reject(new Error("Search index is not initialized"));
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      worker.postMessage({ id, ...body } as WorkerRequest);
    });
  }

  private exec(sql: string, bind: BindValue[] = [], rows = false): Promise<unknown[]> {
    return this.request({
      type: "exec",
      sql,
      bind,
      rowMode: "array",
      ...(rows ? { returnValue: "resultRows" as const } : {}),
    });
  }

  // ---- building -------------------------------------------------------------

  buildIndex(): Promise<void> {
    return this.initialize().then(() => this.runBuild());
  }

  private runBuild(): Promise<void> {
    if (!this.building) {
      this.building = this.build().finally(() => {
        this.building = null;
      });
    }
    return this.building;
  }

  private async build(): Promise<void> {
    const records = await this.deps.documents.getAllSortedByUpdatedAt();
    // Sentences are gathered before the transaction opens: content loads can take
    // seconds and must not hold the database in a transaction meanwhile.
    const prepared: [LocalDocumentRecord, string[]][] = new Array(records.length);
    // A few documents at a time: cache reads are cheap but each waits for its own
    // transaction, and a content load may take seconds.
    let next = 0;
    const lane = async () => {
      while (next < records.length) {
        const i = next++;
        prepared[i] = [records[i], await this.extractSentences(records[i])];
      }
    };
    await Promise.all(Array.from({ length: Math.min(EXTRACT_LANES, records.length) }, lane));
    await this.exec("BEGIN");
    try {
      await Promise.all([this.exec("DELETE FROM documents"), this.exec("DELETE FROM document_chunks_fts")]);
      await this.writeBulk(prepared);
      await this.exec("COMMIT");
    } catch (err) {
      await this.exec("ROLLBACK").catch(() => undefined);
      throw err;
    }
  }

  /**
   * The full build writes many rows per request: one message per sentence made a
   * 10,000-document build take about a minute in the web view. Both tables were just
   * emptied, so no per-document delete (a scan, publicID being unindexed) is needed.
   */
  private writeBulk(prepared: [LocalDocumentRecord, string[]][]): Promise<unknown> {
    const writes: Promise<unknown>[] = [];
    const flush = (sql: string, columns: number, rows: BindValue[][]) => {
      for (let i = 0; i < rows.length; i += BULK_ROWS) {
        const batch = rows.slice(i, i + BULK_ROWS);
        const values = batch.map(() => `(${Array(columns).fill("?").join(", ")})`).join(", ");
        writes.push(this.exec(`${sql} VALUES ${values}`, batch.flat()));
      }
    };
    const documents: BindValue[][] = [];
    const chunks: BindValue[][] = [];
    for (const [r, sentences] of prepared) {
      documents.push([r.publicID, r.title ?? "", r.emojiIcon ?? "", r.updatedAt]);
      if ((r.title ?? "").trim() !== "") chunks.push([r.title, "title", r.publicID, 0]);
      sentences.forEach((s, i) => chunks.push([s, "content", r.publicID, i + 1]));
    }
    flush("INSERT OR REPLACE INTO documents (publicID, title, emojiIcon, updatedAt)", 4, documents);
    flush("INSERT INTO document_chunks_fts (content, content_type, publicID, chunk_index)", 4, chunks);
    return Promise.all(writes);
  }

  /** Statements are sent back to back; the worker runs them in order. */
  private writeDocument(record: LocalDocumentRecord, sentences: string[]): Promise<unknown> {
    const id = record.publicID;
    const writes = [
      this.exec("INSERT OR REPLACE INTO documents (publicID, title, emojiIcon, updatedAt) VALUES (?, ?, ?, ?)", [
        id,
        record.title ?? "",
        record.emojiIcon ?? "",
        record.updatedAt,
      ]),
      this.exec("DELETE FROM document_chunks_fts WHERE publicID = ?", [id]),
    ];
    const insert = "INSERT INTO document_chunks_fts (content, content_type, publicID, chunk_index) VALUES (?, ?, ?, ?)";
    if ((record.title ?? "").trim() !== "") writes.push(this.exec(insert, [record.title, "title", id, 0]));
    sentences.forEach((s, i) => writes.push(this.exec(insert, [s, "content", id, i + 1])));
    return Promise.all(writes);
  }

  private async cachedSentences(record: LocalDocumentRecord): Promise<string[] | null> {
    const entry = await this.deps.cache.get(record.publicID).catch(() => undefined);
    if (!entry || entry.cacheVersion !== SEARCH_CACHE_VERSION || entry.lastIndexedAt < record.updatedAt) return null;
    try {
      const parsed = JSON.parse(entry.textContent) as { sentences?: unknown };
      return Array.isArray(parsed.sentences) ? parsed.sentences.filter((s): s is string => typeof s === "string") : null;
    } catch {
      return null;
    }
  }

  private async loadSentences(publicID: string): Promise<string[]> {
    try {
      return (await this.deps.loadContentSentences(publicID)).filter((s) => s.trim() !== "");
    } catch (err) {
      console.error(`[LocalFTS5Search] could not load content of ${publicID}:`, err);
      return [];
    }
  }

  async extractSentences(record: LocalDocumentRecord): Promise<string[]> {
    const cached = await this.cachedSentences(record);
    if (cached) return cached;
    let sentences = await this.loadSentences(record.publicID);
    if (sentences.length === 0) {
      const age = this.now() - Date.parse(record.updatedAt);
      if (!(age < FRESH_DOCUMENT_MS)) return [];
      await this.sleep(FRESH_RETRY_DELAY_MS);
      sentences = await this.loadSentences(record.publicID);
      if (sentences.length === 0) return [];
    }
    await this.deps.cache
      .put({
        publicID: record.publicID,
        textContent: JSON.stringify({ sentences }),
        lastIndexedAt: new Date(this.now()).toISOString(),
        cacheVersion: SEARCH_CACHE_VERSION,
      })
      .catch((err) => console.error("[LocalFTS5Search] could not cache sentences", err));
    return sentences;
  }

  // ---- following changes ----------------------------------------------------

  private async onNotice(notice: MetadataNotice): Promise<void> {
    try {
      if (notice.type === "document-created") await this.indexDocument(notice.publicID);
      else if (notice.type === "document-updated") await this.reindexDocument(notice.publicID);
      else if (notice.type === "document-deleted") await this.removeDocument(notice.publicID);
    } catch (err) {
      console.error(`[LocalFTS5Search] failed to follow ${notice.type} of ${notice.publicID}`, err);
    }
  }

  private async indexDocument(publicID: string): Promise<void> {
    const record = await this.deps.documents.get(publicID);
    if (!record) return;
    await this.writeDocument(record, await this.extractSentences(record));
  }

  async reindexDocument(publicID: string): Promise<void> {
    await this.initialize();
    const record = await this.deps.documents.get(publicID);
    if (!record) return this.removeDocument(publicID);
    await this.deps.cache.delete(publicID).catch(() => undefined);
    await this.writeDocument(record, await this.extractSentences(record));
  }

  private async removeDocument(publicID: string): Promise<void> {
    await Promise.all([
      this.exec("DELETE FROM document_chunks_fts WHERE publicID = ?", [publicID]),
      this.exec("DELETE FROM documents WHERE publicID = ?", [publicID]),
    ]);
    await this.deps.cache.delete(publicID).catch(() => undefined);
  }

  async reindexAll(): Promise<void> {
    await this.deps.cache.clearAll();
    await this.buildIndex();
  }

  /**
   * A kept index (file pool, or a saved image of the memory database) may miss
   * changes made while this window was not following the channel. Compare the
   * indexed `updatedAt` of each document with its record and index only the
   * differences; unchanged documents cost nothing.
   */
  private async reconcile(): Promise<void> {
    const [rows, records] = await Promise.all([
      this.exec("SELECT publicID, updatedAt FROM documents", [], true),
      this.deps.documents.getAllSortedByUpdatedAt(),
    ]);
    const indexed = new Map((rows as [string, string][]).map(([id, at]) => [id, at]));
    for (const r of records) {
      if (indexed.get(r.publicID) !== r.updatedAt) await this.writeDocument(r, await this.extractSentences(r));
      indexed.delete(r.publicID);
    }
    for (const gone of indexed.keys()) await this.removeDocument(gone);
  }

  // ---- querying -------------------------------------------------------------

  async search(query: string): Promise<SearchResult[]> {
    if (!query || query.trim() === "") return [];
    await this.initialize();
    try {
      const rows = await this.exec(SEARCH_SQL, [buildMatchExpression(query)], true);
      return rowsToResults(rows, query);
    } catch (err) {
      console.error("Error searching FTS5 index", err);
      return [];
    }
  }

  async destroy(): Promise<void> {
    this.unsubscribe?.();
    this.unsubscribe = null;
    await this.initializing?.catch(() => undefined);
    if (this.worker) {
      await this.request({ type: "close" }).catch(() => undefined);
      this.stopWorker();
    }
  }
}
