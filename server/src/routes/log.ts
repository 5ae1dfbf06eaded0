// Console log shipping from the interface. Entries are kept so tests can read
// them back through GET /dev/logs.
import type { Db } from "../db.ts";
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";
import { currentUser } from "../auth/sessions.ts";

const LEVELS = new Set(["debug", "info", "warn", "error"]);
export const MAX_BATCH = 1000;

export interface LogEntry {
  level: string;
  message: string;
  metadata: Record<string, unknown>;
  timestamp: string | null;
  sessionId: string | null;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function parseEntry(v: unknown, where: string): LogEntry {
  if (!isObject(v)) throw new HttpError(400, `${where} must be an object`);
  if (typeof v.level !== "string" || !LEVELS.has(v.level))
    throw new HttpError(400, `${where}.level must be one of debug, info, warn, error`);
  if (typeof v.message !== "string") throw new HttpError(400, `${where}.message must be a string`);
  if (v.metadata !== undefined && v.metadata !== null && !isObject(v.metadata))
    throw new HttpError(400, `${where}.metadata must be an object`);
  for (const k of ["timestamp", "sessionId"] as const)
    if (v[k] !== undefined && v[k] !== null && typeof v[k] !== "string")
      throw new HttpError(400, `${where}.${k} must be a string`);
  return {
    level: v.level,
    message: v.message,
    metadata: (v.metadata as Record<string, unknown> | undefined) ?? {},
    timestamp: (v.timestamp as string | undefined) ?? null,
    sessionId: (v.sessionId as string | undefined) ?? null,
  };
}

function ensureSchema(db: Db): void {
  db.exec(`CREATE TABLE IF NOT EXISTS log_entries (
    id INTEGER PRIMARY KEY,
    received_at TEXT NOT NULL,
    user_public_id TEXT,
    level TEXT NOT NULL,
    message TEXT NOT NULL,
    metadata TEXT NOT NULL,
    timestamp TEXT,
    session_id TEXT
  )`);
}

export function registerLogRoutes(router: Router): void {
  const db = router.db;
  ensureSchema(db);
  const insert = db.prepare(
    `INSERT INTO log_entries (received_at, user_public_id, level, message, metadata, timestamp, session_id)
     VALUES (?, ?, ?, ?, ?, ?, ?)`,
  );
  const store = db.transaction((entries: LogEntry[], user: string | null) => {
    const now = new Date().toISOString();
    for (const e of entries)
      insert.run(now, user, e.level, e.message, JSON.stringify(e.metadata), e.timestamp, e.sessionId);
  });

  router.post("/api/log", async (ctx) => {
    const entry = parseEntry(await ctx.json(), "body");
    store([entry], currentUser(ctx)?.publicID ?? null);
    return json({ success: true });
  });

  router.post("/api/log/batch", async (ctx) => {
    const body = await ctx.json();
    if (!isObject(body) || !Array.isArray(body.logs)) throw new HttpError(400, "body.logs must be an array");
    if (body.logs.length > MAX_BATCH) throw new HttpError(413, `at most ${MAX_BATCH} entries per batch`);
    const entries = body.logs.map((e, i) => parseEntry(e, `logs[${i}]`));
    store(entries, currentUser(ctx)?.publicID ?? null);
    return json({ success: true });
  });

  router.get("/dev/logs", (ctx) => {
    const sessionId = ctx.query.get("sessionId");
    const rows = db
      .prepare(
        `SELECT user_public_id, level, message, metadata, timestamp, session_id FROM log_entries
         WHERE @sid IS NULL OR session_id = @sid ORDER BY id`,
      )
      .all({ sid: sessionId }) as {
      user_public_id: string | null;
      level: string;
      message: string;
      metadata: string;
      timestamp: string | null;
      session_id: string | null;
    }[];
    return json({
      logs: rows.map((r) => ({
        level: r.level,
        message: r.message,
        metadata: JSON.parse(r.metadata),
        timestamp: r.timestamp,
        sessionId: r.session_id,
        userPublicID: r.user_public_id,
      })),
    });
  });
}
