// PostgreSQL through a pg connection pool. Statements take `?` like SQLite's and are
// renumbered here; a transaction holds one pooled client from BEGIN to COMMIT.
import pg from "pg";
import type { Database, SqlValue } from "./database.ts";
import { numberPlaceholders } from "./sqlText.ts";

const INT8 = 20;
const POOL_SIZE = 10;

// Counts and BIGINT/BIGSERIAL ids arrive as numbers, as they do from SQLite; only a
// value beyond 2^53 stays exact as a bigint.
const types = {
  getTypeParser(oid: number, format?: "text" | "binary") {
    if (oid === INT8 && format !== "binary") {
      return (text: string) => {
        const n = Number(text);
        return Number.isSafeInteger(n) ? n : BigInt(text);
      };
    }
    return pg.types.getTypeParser(oid, format as "text");
  },
} as pg.CustomTypesConfig;

function bind(params: readonly SqlValue[] | undefined): unknown[] {
  if (!params) return [];
  return params.map((v) => {
    if (typeof v === "bigint") return v.toString();
    if (v instanceof Uint8Array && !Buffer.isBuffer(v)) return Buffer.from(v.buffer, v.byteOffset, v.byteLength);
    return v;
  });
}

type Queryable = pg.Pool | pg.PoolClient;

class PgHandle implements Database {
  readonly engine = "postgres" as const;
  private savepoints = 0;
  finished = false;
  constructor(
    private readonly q: Queryable,
    private readonly pool: pg.Pool | null,
    private readonly connections: Set<pg.Client> = new Set(),
  ) {}

  private async query<T>(sql: string, params?: readonly SqlValue[]): Promise<pg.QueryResult> {
    if (this.finished) throw new Error("transaction already finished");
    return this.q.query<T & pg.QueryResultRow>(numberPlaceholders(sql), bind(params));
  }

  async all<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]): Promise<T[]> {
    return (await this.query<T>(sql, params)).rows as T[];
  }
  async get<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]): Promise<T | undefined> {
    return (await this.query<T>(sql, params)).rows[0] as T | undefined;
  }
  async run(sql: string, params?: readonly SqlValue[]): Promise<{ changes: number }> {
    return { changes: (await this.query(sql, params)).rowCount ?? 0 };
  }

  async transaction<T>(fn: (tx: Database) => Promise<T>): Promise<T> {
    if (!this.pool) return this.savepoint(fn);
    const client = await this.pool.connect();
    const tx = new PgHandle(client, null);
    let broken = false;
    try {
      await client.query("BEGIN");
      try {
        const result = await fn(tx);
        await client.query("COMMIT");
        return result;
      } catch (err) {
        try {
          await client.query("ROLLBACK");
        } catch {
          broken = true; // the connection itself failed: do not hand it out again
        }
        throw err;
      }
    } finally {
      tx.finished = true;
      client.release(broken);
    }
  }

  private async savepoint<T>(fn: (tx: Database) => Promise<T>): Promise<T> {
    const name = `sp${++this.savepoints}`;
    await this.query(`SAVEPOINT ${name}`);
    try {
      const result = await fn(this);
      await this.query(`RELEASE SAVEPOINT ${name}`);
      return result;
    } catch (err) {
      if (!this.finished) await this.query(`ROLLBACK TO SAVEPOINT ${name}`);
      throw err;
    }
  }

  async close(): Promise<void> {
    if (!this.pool) throw new Error("a transaction's handle cannot close the database");
    if (this.finished) return;
    this.finished = true;
    // end() resolves once the pool lets go of its clients, before their sockets
    // close; a database server stopped right after would see them still open.
    const closing = [...this.connections].map((c) => new Promise((resolve) => c.once("end", resolve)));
    await this.pool.end();
    await Promise.all(closing);
  }
}

export async function openPostgres(url: string): Promise<Database> {
  const pool = new pg.Pool({ connectionString: url, max: POOL_SIZE, types });
  // An idle client losing its connection must not end the process; the next query
  // opens a new one and reports the error if the server is still away.
  pool.on("error", (err) => console.error("[server] database connection lost:", err.message));
  const connections = new Set<pg.Client>();
  pool.on("connect", (client) => {
    connections.add(client);
    client.once("end", () => connections.delete(client));
  });
  const db = new PgHandle(pool, pool, connections);
  try {
    await db.get("SELECT 1");
  } catch (err) {
    await pool.end().catch(() => {});
    throw err;
  }
  return db;
}
