// The service's one SQLite database. Each area creates its own tables from its
// route module with `CREATE TABLE IF NOT EXISTS`, so areas stay independent.
import Database from "better-sqlite3";

export type Db = Database.Database;

export function openDatabase(path: string): Db {
  const db = new Database(path);
  if (path !== ":memory:") db.pragma("journal_mode = WAL");
  db.pragma("foreign_keys = ON");
  db.pragma("busy_timeout = 2000");
  return db;
}
