// The body of the search worker, free of worker globals so it runs in Node tests with
// the same SQLite build. The file pool of synchronous access handles is tried first;
// where it cannot be installed (WebKitGTK has no sync access handles) the database
// lives in memory and an exported image of it is kept in IndexedDB, so a restart does
// not have to rebuild the index from scratch.
import { classifyInitError, errorMessage, mentionsConcurrentAccess, type StorageMode, type WorkerMessage, type WorkerRequest } from "./workerProtocol";

const SEARCH_DB_FILE = "/tessel-search.db";
const SEARCH_POOL_DIRECTORY = ".tessel-search";
const IMAGE_SAVE_DELAY_MS = 1000;
// Writes that keep arriving (a catch-up over many documents) would push a trailing
// save back until they stop, and a reload meanwhile throws their work away.
const IMAGE_SAVE_MAX_DELAYS = 5;

export interface ImageStore {
  load(): Promise<Uint8Array | null>;
  save(bytes: Uint8Array): Promise<void>;
}

// The slice of the SQLite wasm API used here (kept loose: the package's types are broad).
/* eslint-disable @typescript-eslint/no-explicit-any -- the wasm build ships loose types for this API */
type Sqlite3 = any;
type Db = any;

interface SearchWorkerDeps {
  sqlite3: Sqlite3;
  post(message: WorkerMessage): void;
  /** Kept for memory databases; absent means the index is not kept across restarts. */
  imageStore?: ImageStore;
  saveDelayMs?: number;
}

const READ_ONLY_SQL = /^\s*(select\b|pragma\s+user_version\s*;?\s*$)/i;
// Indexing sends the same few statements thousands of times; compiling each one
// anew costs more than running it. Only single statements with parameters are kept.
const CACHEABLE_SQL = /^[^;]*;?\s*$/;
const STATEMENT_CACHE_SIZE = 32;

export class SearchWorkerCore {
  private db: Db = null;
  private storage: StorageMode = "memory";
  private dirty = false;
  private dirtySince: number | null = null;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private saving: Promise<void> = Promise.resolve();
  private statements = new Map<string, any>();

  constructor(private readonly deps: SearchWorkerDeps) {}

  async start(): Promise<void> {
    try {
      this.db = await this.open();
      this.deps.post({ type: "initialized", storage: this.storage });
    } catch (err) {
      this.deps.post({ type: "init-error", error: errorMessage(err), errorType: classifyInitError(err) });
    }
  }

  private async open(): Promise<Db> {
    const { sqlite3 } = this.deps;
    if (typeof sqlite3.installOpfsSAHPoolVfs === "function") {
      let pool: any = null;
      try {
        pool = await sqlite3.installOpfsSAHPoolVfs({ directory: SEARCH_POOL_DIRECTORY });
      } catch (err) {
        // Another window holding the handles is a real conflict; anything else means
        // this platform has no usable pool and the memory path applies.
        if (mentionsConcurrentAccess(err)) throw err;
      }
      if (pool) {
        this.storage = "opfs";
        return new pool.OpfsSAHPoolDb(SEARCH_DB_FILE);
      }
    }
    const restored = this.deps.imageStore ? await this.restoreImage() : null;
    this.storage = restored ? "memory-restored" : "memory";
    return restored ?? new sqlite3.oo1.DB(":memory:");
  }

  private async restoreImage(): Promise<Db | null> {
    const { sqlite3 } = this.deps;
    let bytes: Uint8Array | null = null;
    try {
      bytes = (await this.deps.imageStore!.load()) ?? null;
    } catch (err) {
      console.warn("[SearchWorker] could not read the saved index:", errorMessage(err));
    }
    if (!bytes || bytes.length === 0) return null;
    const db = new sqlite3.oo1.DB(":memory:");
    const capi = sqlite3.capi;
    const ptr = sqlite3.wasm.allocFromTypedArray(bytes);
    const rc = capi.sqlite3_deserialize(
      db.pointer,
      "main",
      ptr,
      bytes.length,
      bytes.length,
      capi.SQLITE_DESERIALIZE_FREEONCLOSE | capi.SQLITE_DESERIALIZE_RESIZEABLE,
    );
    try {
      if (rc !== 0) throw new Error(`result code ${rc}`);
      // Reading the schema catches a truncated or foreign image; a full integrity check
      // would cost most of the restart time the image is there to save.
      db.exec("SELECT count(*) FROM sqlite_master");
      db.exec("SELECT rowid FROM document_chunks_fts LIMIT 1");
      return db;
    } catch (err) {
      // A damaged image must not stop search: start empty and let the schema check rebuild.
      console.warn("[SearchWorker] saved index rejected; rebuilding:", errorMessage(err));
      db.close();
      return null;
    }
  }

  async handle(message: unknown): Promise<void> {
    const req = message as WorkerRequest;
    if (!req || typeof req !== "object" || typeof req.id !== "number") return;
    try {
      if (req.type === "exec") {
        if (!this.db) throw new Error("Database is not open");
        const rows = this.run(req.sql, req.bind, req.rowMode ?? "array");
        if (!READ_ONLY_SQL.test(req.sql)) this.markDirty();
        this.deps.post({ id: req.id, result: { resultRows: req.returnValue === "resultRows" ? rows : [] } });
      } else if (req.type === "batch") {
        if (!this.db) throw new Error("Database is not open");
        this.runBatch(req.statements);
        this.markDirty();
        this.deps.post({ id: req.id, result: { resultRows: [] } });
      } else if (req.type === "close") {
        await this.close();
        this.deps.post({ id: req.id, result: {} });
      } else {
        this.deps.post({ id: (req as { id: number }).id, error: `Unknown request type: ${(req as { type: string }).type}` });
      }
    } catch (err) {
      this.deps.post({ id: req.id, error: errorMessage(err) });
    }
  }

  private run(sql: string, bind: unknown[] | undefined, rowMode: "array" | "object"): unknown[] {
    if (!bind || bind.length === 0 || !CACHEABLE_SQL.test(sql)) {
      return this.db.exec({ sql, bind, rowMode, returnValue: "resultRows" });
    }
    let stmt = this.statements.get(sql);
    if (!stmt) {
      if (this.statements.size >= STATEMENT_CACHE_SIZE) this.clearStatements();
      stmt = this.db.prepare(sql);
      this.statements.set(sql, stmt);
    }
    const rows: unknown[] = [];
    try {
      stmt.bind(bind);
      while (stmt.step()) rows.push(rowMode === "object" ? stmt.get({}) : stmt.get([]));
    } finally {
      stmt.reset(true);
    }
    return rows;
  }

  /**
   * A savepoint rather than BEGIN: it nests inside a transaction a caller opened with
   * separate requests. One transaction per batch also lets FTS5 write its new terms
   * as one segment, where a commit per row leaves a segment each to merge later.
   */
  private runBatch(statements: { sql: string; bind?: unknown[] }[]): void {
    this.db.exec("SAVEPOINT batch");
    try {
      for (const s of statements) this.run(s.sql, s.bind, "array");
    } catch (err) {
      this.db.exec("ROLLBACK TO batch");
      this.db.exec("RELEASE batch");
      throw err;
    }
    this.db.exec("RELEASE batch");
  }

  private clearStatements(): void {
    for (const stmt of this.statements.values()) stmt.finalize();
    this.statements.clear();
  }

  /** Writes the memory database's image now if it changed (also used on close). */
  async flush(): Promise<void> {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    if (!this.dirty || !this.db || this.storage === "opfs" || !this.deps.imageStore) return;
    // Exporting inside an open transaction would capture half a build.
    if (!this.db.isOpen() || !this.deps.sqlite3.capi.sqlite3_get_autocommit(this.db.pointer)) {
      this.dirtySince = null;
      this.markDirty();
      return;
    }
    this.dirty = false;
    this.dirtySince = null;
    const bytes: Uint8Array = this.deps.sqlite3.capi.sqlite3_js_db_export(this.db.pointer);
    this.saving = this.saving
      .then(() => this.deps.imageStore!.save(bytes))
      .catch((err) => console.warn("[SearchWorker] could not save the index:", errorMessage(err)));
    await this.saving;
  }

  private markDirty(): void {
    if (this.storage === "opfs" || !this.deps.imageStore) return;
    const now = Date.now();
    const delay = this.deps.saveDelayMs ?? IMAGE_SAVE_DELAY_MS;
    this.dirty = true;
    this.dirtySince ??= now;
    const due = Math.min(now + delay, this.dirtySince + delay * IMAGE_SAVE_MAX_DELAYS);
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => void this.flush(), Math.max(0, due - now));
  }

  private async close(): Promise<void> {
    await this.flush();
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    this.clearStatements();
    this.db?.close();
    this.db = null;
  }
}
