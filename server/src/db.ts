// The service's one SQLite database. Each area creates its own tables from its
// route module with `CREATE TABLE IF NOT EXISTS`, so areas stay independent.
import Database from "better-sqlite3";

export type Db = Database.Database;

export function openDatabase(path: string): Db {
  const db = new Database(path);
  if (path !== ":memory:") db.pragma("journal_mode = WAL");
  // In WAL mode NORMAL still keeps every commit through a killed process (only an
  // OS crash may drop the last ones, which clients resend as they reconnect); FULL
  // syncs the disk on every commit, a few milliseconds per stored keystroke.
  db.pragma("synchronous = NORMAL");
  db.pragma("foreign_keys = ON");
  db.pragma("busy_timeout = 2000");
  return db;
}
