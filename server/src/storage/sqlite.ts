// SQLite through better-sqlite3: one synchronous connection per process. Statements
// run at once; a transaction holds the connection across its awaits, so statements
// from elsewhere wait until it commits instead of slipping into it. When another
// process holds the file's write lock, SQLite's own wait would stop this process's
// event loop: it waits only briefly, and the retries are timers (see whenFree).
import { AsyncLocalStorage } from "node:async_hooks";
import BetterSqlite3 from "better-sqlite3";
import type { Database, SqlValue } from "./database.ts";

type Conn = BetterSqlite3.Database;
type Stmt = BetterSqlite3.Statement<unknown[]>;

const STATEMENT_CACHE_LIMIT = 500;
/** How long SQLite itself may block the event loop waiting for a lock: not at all. */
export const BUSY_BLOCK_MS = 0;
/** How long a statement keeps retrying a locked database before it fails. */
export const BUSY_GIVE_UP_MS = 5000;

const isBusy = (err: unknown) => typeof (err as { code?: unknown }).code === "string" && (err as { code: string }).code.startsWith("SQLITE_BUSY");

/** Runs `attempt`, retrying on a later timer (not a blocking wait) while the database is locked. */
async function whenFree<T>(attempt: () => T | Promise<T>): Promise<T> {
  const began = Date.now();
  for (let delay = 1; ; delay = Math.min(delay * 2, 50)) {
    try {
      return await attempt();
    } catch (err) {
      if (!isBusy(err) || Date.now() - began >= BUSY_GIVE_UP_MS) throw err;
    }
    // Jittered, so two processes retrying do not keep colliding.
    await new Promise((r) => setTimeout(r, delay * (0.5 + Math.random())));
  }
}

function bind(params: readonly SqlValue[] | undefined): unknown[] {
  if (!params) return [];
  return params.map((v) => {
    if (typeof v === "boolean") return v ? 1 : 0;
    if (v instanceof Uint8Array && !Buffer.isBuffer(v)) return Buffer.from(v.buffer, v.byteOffset, v.byteLength);
    return v;
  });
}

/** Runs statements on the connection; shared by the database and its transactions. */
class Statements {
  private readonly cache = new Map<string, Stmt>();
  constructor(readonly conn: Conn) {}

  prepare(sql: string): Stmt {
    let stmt = this.cache.get(sql);
    if (!stmt) {
      if (this.cache.size >= STATEMENT_CACHE_LIMIT) this.cache.clear();
      stmt = this.conn.prepare(sql);
      this.cache.set(sql, stmt);
    }
    return stmt;
  }

  all<T>(sql: string, params?: readonly SqlValue[]): T[] {
    const stmt = this.prepare(sql);
    if (!stmt.reader) {
      stmt.run(...bind(params));
      return [];
    }
    return stmt.all(...bind(params)) as T[];
  }

  get<T>(sql: string, params?: readonly SqlValue[]): T | undefined {
    const stmt = this.prepare(sql);
    if (!stmt.reader) {
      stmt.run(...bind(params));
      return undefined;
    }
    return stmt.get(...bind(params)) as T | undefined;
  }

  run(sql: string, params?: readonly SqlValue[]): { changes: number } {
    return { changes: this.prepare(sql).run(...bind(params)).changes };
  }
}

/** The handle a transaction's function works with; dead once the transaction ends. */
class SqliteTransaction implements Database {
  readonly engine = "sqlite" as const;
  private savepoints = 0;
  finished = false;
  constructor(private readonly s: Statements) {}

  private live(): Statements {
    if (this.finished) throw new Error("transaction already finished");
    return this.s;
  }
  async all<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]) {
    return this.live().all<T>(sql, params);
  }
  async get<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]) {
    return this.live().get<T>(sql, params);
  }
  async run(sql: string, params?: readonly SqlValue[]) {
    return this.live().run(sql, params);
  }

  async transaction<T>(fn: (tx: Database) => Promise<T>): Promise<T> {
    const name = `sp${++this.savepoints}`;
    this.live().conn.exec(`SAVEPOINT ${name}`);
    try {
      const result = await fn(this);
      this.live().conn.exec(`RELEASE ${name}`);
      return result;
    } catch (err) {
      if (!this.finished) this.s.conn.exec(`ROLLBACK TO ${name}; RELEASE ${name}`);
      throw err;
    }
  }

  async close(): Promise<void> {
    throw new Error("a transaction's handle cannot close the database");
  }
}

export class SqliteDatabase implements Database {
  readonly engine = "sqlite" as const;
  private readonly s: Statements;
  private busy: Promise<void> | null = null;
  private closed = false;
  // Lets a statement on the outer handle from inside a transaction fail loudly
  // rather than wait forever for the transaction it is part of.
  private readonly inside = new AsyncLocalStorage<Promise<void>>();

  constructor(conn: Conn) {
    this.s = new Statements(conn);
  }

  private async idle(): Promise<Statements> {
    if (this.busy && this.inside.getStore() === this.busy)
      throw new Error("statement on the database inside its own transaction: use the transaction's handle");
    while (this.busy) await this.busy;
    if (this.closed) throw new Error("database is closed");
    return this.s;
  }

  // Each attempt takes the connection afresh: a transaction begun while this one
  // waited for the lock must not find the statement inside it.
  private statement<T>(fn: (s: Statements) => T): Promise<T> {
    return whenFree(async () => fn(this.busy || this.closed ? await this.idle() : this.s));
  }

  async all<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]) {
    return this.statement((s) => s.all<T>(sql, params));
  }
  async get<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]) {
    return this.statement((s) => s.get<T>(sql, params));
  }
  async run(sql: string, params?: readonly SqlValue[]) {
    return this.statement((s) => s.run(sql, params));
  }

  async transaction<T>(fn: (tx: Database) => Promise<T>): Promise<T> {
    if (this.busy || this.closed) await this.idle();
    // Claimed in the same tick as the check: a waiter woken with others must not
    // find the connection free after one of them has begun.
    while (this.busy) await this.busy;
    const s = this.s;
    let release!: () => void;
    const busy = new Promise<void>((r) => (release = r));
    this.busy = busy;
    const tx = new SqliteTransaction(s);
    try {
      // The write lock is taken here, so only this may find the database busy.
      await whenFree(() => s.conn.exec("BEGIN IMMEDIATE"));
      try {
        const result = await this.inside.run(busy, () => fn(tx));
        s.conn.exec("COMMIT");
        return result;
      } catch (err) {
        if (s.conn.inTransaction) s.conn.exec("ROLLBACK");
        throw err;
      }
    } finally {
      tx.finished = true;
      this.busy = null;
      release();
    }
  }

  async close(): Promise<void> {
    if (this.closed) return;
    while (this.busy) await this.busy;
    this.closed = true;
    this.s.conn.close();
  }
}

export function openSqlite(path: string): SqliteDatabase {
  const conn = new BetterSqlite3(path);
  if (path !== ":memory:") conn.pragma("journal_mode = WAL");
  // In WAL mode NORMAL still keeps every commit through a killed process (only an
  // OS crash may drop the last ones, which clients resend as they reconnect); FULL
  // syncs the disk on every commit, a few milliseconds per stored keystroke.
  conn.pragma("synchronous = NORMAL");
  conn.pragma("foreign_keys = ON");
  conn.pragma(`busy_timeout = ${BUSY_BLOCK_MS}`);
  return new SqliteDatabase(conn);
}
