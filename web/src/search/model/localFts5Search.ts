// The local full-text index: SQLite FTS5 in a dedicated worker, fed from the local
// document records and the sentence cache, kept current by the metadata channel.
import type { LocalDocumentRecord, SearchCacheEntry } from "../../storage/localStores";
import { SEARCH_CACHE_VERSION } from "../../storage/localStores";
import type { MetadataChannel, MetadataNotice } from "../../storage/metadataChannel";
import { SEARCH_SQL, buildMatchExpression, rowsToResults, type SearchResult } from "./searchQuery";
import {
  INDEXED_DOCUMENTS_SQL,
  INDEXED_DOCUMENT_SQL,
  SCHEMA_SQL,
  SCHEMA_VERSION,
  UPGRADE_FROM_2_SQL,
  documentStatements,
  indexedRow,
  removeStatements,
  type IndexedDocument,
  type Statement,
} from "./indexStatements";
import type { BindValue, StorageMode, WorkerMessage, WorkerRequest } from "./workerProtocol";

const FRESH_DOCUMENT_MS = 120_000;
const FRESH_RETRY_DELAY_MS = 800;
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
  /** Reads a document's stored text; by default the worker does, off the page's thread. */
  loadContentSentences?(publicID: string): Promise<string[]>;
  channel: Pick<MetadataChannel, "subscribe">;
  alert(message: string): void;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

type RequestBody = WorkerRequest extends infer R ? (R extends unknown ? Omit<R, "id"> : never) : never;

export class LocalFTS5Search {
  private worker: WorkerLike | null = null;
  private nextId = 1;
  private pending = new Map<number, { resolve(v: unknown[]): void; reject(e: Error): void }>();
  private initializing: Promise<void> | null = null;
  private ready = false;
  private building: Promise<void> | null = null;
  private unsubscribe: (() => void) | null = null;
  /** The last step queued for each document: its steps run one after another. */
  private steps = new Map<string, Promise<void>>();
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
      if (version === 2) await this.batch([...UPGRADE_FROM_2_SQL, `PRAGMA user_version = ${SCHEMA_VERSION}`].map((sql) => ({ sql })));
      if (version < 2) {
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

  private async batch(statements: Statement[]): Promise<void> {
    if (statements.length > 0) await this.request({ type: "batch", statements });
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
    // One request, one transaction: both tables are emptied, so no document has rows
    // to delete first.
    const statements: Statement[] = [{ sql: "DELETE FROM documents" }, { sql: "DELETE FROM document_chunks_fts" }];
    for (const [record, sentences] of prepared) statements.push(...(await documentStatements(record, sentences, null)));
    await this.batch(statements);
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
      const sentences = this.deps.loadContentSentences
        ? await this.deps.loadContentSentences(publicID)
        : ((await this.request({ type: "contentSentences", publicID })) as string[]);
      return sentences.filter((s) => s.trim() !== "");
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
      if (notice.type === "document-created") await this.refreshDocument(notice.publicID, false);
      else if (notice.type === "document-updated") await this.reindexDocument(notice.publicID);
      else if (notice.type === "document-deleted") await this.removeDocument(notice.publicID);
    } catch (err) {
      console.error(`[LocalFTS5Search] failed to follow ${notice.type} of ${notice.publicID}`, err);
    }
  }

  /** Runs `step` after the steps already queued for this document. */
  private forDocument(publicID: string, step: () => Promise<void>): Promise<void> {
    const next = (this.steps.get(publicID) ?? Promise.resolve()).then(step, step);
    this.steps.set(publicID, next);
    const forget = () => {
      if (this.steps.get(publicID) === next) this.steps.delete(publicID);
    };
    next.then(forget, forget);
    return next;
  }

  private async indexedDocument(publicID: string): Promise<IndexedDocument | null> {
    const [row] = await this.exec(INDEXED_DOCUMENT_SQL, [publicID], true);
    return row ? indexedRow(row)[1] : null;
  }

  /**
   * Brings one document's rows up to date with its record. `fromContent` reads the
   * text again (its change notice may be about the text); otherwise a row that holds
   * the record's `updatedAt` is current, and the sentence cache serves the rest.
   */
  private refreshDocument(publicID: string, fromContent: boolean): Promise<void> {
    return this.forDocument(publicID, async () => {
      const record = await this.deps.documents.get(publicID);
      if (!record) return this.removeRows(publicID);
      const indexed = await this.indexedDocument(publicID);
      if (!fromContent && indexed?.updatedAt === record.updatedAt) return;
      if (fromContent) await this.deps.cache.delete(publicID).catch(() => undefined);
      await this.batch(await documentStatements(record, await this.extractSentences(record), indexed));
    });
  }

  async reindexDocument(publicID: string): Promise<void> {
    await this.initialize();
    await this.refreshDocument(publicID, true);
  }

  private removeDocument(publicID: string): Promise<void> {
    return this.forDocument(publicID, () => this.removeRows(publicID));
  }

  private async removeRows(publicID: string): Promise<void> {
    await this.batch(removeStatements(publicID));
    await this.deps.cache.delete(publicID).catch(() => undefined);
  }

  async reindexAll(): Promise<void> {
    await this.deps.cache.clearAll();
    await this.buildIndex();
  }

  /**
   * A kept index (file pool, or a saved image of the memory database) may miss
   * changes made while this window was not following the channel, or writes made
   * after the image was last saved. Compare the indexed `updatedAt` of each document
   * with its record and look again only at the differences; unchanged documents cost
   * nothing, and a changed record whose text is the indexed one costs its row.
   */
  private async reconcile(): Promise<void> {
    const [rows, records] = await Promise.all([this.exec(INDEXED_DOCUMENTS_SQL, [], true), this.deps.documents.getAllSortedByUpdatedAt()]);
    const indexed = new Map(rows.map(indexedRow));
    for (const r of records) {
      if (indexed.get(r.publicID)?.updatedAt !== r.updatedAt) await this.refreshDocument(r.publicID, false);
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
