// The one storage interface every area of the service talks to, whichever engine
// holds the data: SQLite in a file (or in memory for tests) or PostgreSQL.
import { splitStatements } from "./sqlText.ts";

export type SqlValue = string | number | bigint | Uint8Array | boolean | null;

export interface Database {
  readonly engine: "sqlite" | "postgres";
  /** `?` placeholders in every dialect (the PostgreSQL engine numbers them). */
  all<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]): Promise<T[]>;
  get<T = Record<string, unknown>>(sql: string, params?: readonly SqlValue[]): Promise<T | undefined>;
  run(sql: string, params?: readonly SqlValue[]): Promise<{ changes: number }>;
  /** All statements of fn on one connection, committed together or not at all. */
  transaction<T>(fn: (tx: Database) => Promise<T>): Promise<T>;
  close(): Promise<void>;
}

/** One versioned schema step of one area, applied once, in id order within the area, at start. */
export interface Migration {
  area: string;
  version: number;
  sqlite: string;
  postgres: string;
}

/** "sqlite::memory:", "sqlite:/path/file.db" or a bare path, "postgres://..." */
export async function openDatabase(url: string): Promise<Database> {
  if (/^postgres(ql)?:\/\//i.test(url)) {
    const { openPostgres } = await import("./postgres.ts");
    return openPostgres(url);
  }
  const { openSqlite } = await import("./sqlite.ts");
  return openSqlite(sqlitePath(url));
}

/** The file (or ":memory:") a SQLite address names. */
export function sqlitePath(url: string): string {
  if (url === "") throw new Error("empty database address");
  if (/^sqlite:\/\//i.test(url)) return decodeURIComponent(url.slice("sqlite://".length)) || ":memory:";
  if (/^sqlite:/i.test(url)) return url.slice("sqlite:".length) || ":memory:";
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(url)) throw new Error(`unsupported database address: ${url.split(":")[0]}:`);
  return url;
}

// Any constant works: instances starting together wait for each other on it.
const MIGRATION_LOCK = 7_351_120_429;

/**
 * Applies the migrations not yet recorded in `schema_migrations`, each area's in
 * version order, areas in the order listed, all in one transaction: a failing step
 * leaves the schema as it was.
 */
export async function migrate(db: Database, migrations: readonly Migration[]): Promise<void> {
  const seen = new Set<string>();
  for (const m of migrations) {
    const key = `${m.area}\u0000${m.version}`;
    if (seen.has(key)) throw new Error(`migration ${m.area} ${m.version} is declared twice`);
    if (!Number.isInteger(m.version) || m.version < 1) throw new Error(`migration ${m.area} has a bad version ${m.version}`);
    seen.add(key);
  }
  // Areas in the order they are listed (a later area may refer to an earlier one's
  // tables), each area's steps by version.
  const areas = [...new Set(migrations.map((m) => m.area))];
  const ordered = [...migrations].sort((a, b) => (a.area === b.area ? a.version - b.version : areas.indexOf(a.area) - areas.indexOf(b.area)));
  await db.transaction(async (tx) => {
    if (tx.engine === "postgres") await tx.get("SELECT pg_advisory_xact_lock(?)", [MIGRATION_LOCK]);
    await tx.run(`CREATE TABLE IF NOT EXISTS schema_migrations (
      area TEXT NOT NULL,
      version INTEGER NOT NULL,
      applied_at TEXT NOT NULL,
      PRIMARY KEY (area, version)
    )`);
    const applied = new Set(
      (await tx.all<{ area: string; version: number }>("SELECT area, version FROM schema_migrations")).map((r) => `${r.area}\u0000${Number(r.version)}`),
    );
    for (const m of ordered) {
      if (applied.has(`${m.area}\u0000${m.version}`)) continue;
      for (const stmt of splitStatements(tx.engine === "postgres" ? m.postgres : m.sqlite)) {
        try {
          await tx.run(stmt);
        } catch (err) {
          throw new Error(`migration ${m.area} ${m.version} failed: ${(err as Error).message}`);
        }
      }
      await tx.run("INSERT INTO schema_migrations (area, version, applied_at) VALUES (?, ?, ?)", [m.area, m.version, new Date().toISOString()]);
    }
  });
}
