// Test users and their sessions. A session token is handed out once; only its
// SHA-256 is stored, so the database never holds a usable token.
import { createHash, randomBytes, randomUUID } from "node:crypto";
import type { Db } from "../db.ts";
import { HttpError } from "../http.ts";
import type { Ctx } from "../router.ts";

export const SESSION_COOKIE = "tessel_session";
export const SESSION_MAX_AGE_S = 30 * 24 * 3600;
export const USER_NAME = /^[A-Za-z0-9._-]{1,64}$/;

export interface User {
  id: number;
  publicID: string;
  name: string;
  email: string;
  firstName: string;
  lastName: string;
  pictureUrl: string;
}

const initialised = new WeakSet<Db>();

export function ensureAuthSchema(db: Db): void {
  if (initialised.has(db)) return;
  db.exec(`
    CREATE TABLE IF NOT EXISTS users (
      id INTEGER PRIMARY KEY,
      public_id TEXT NOT NULL UNIQUE,
      name TEXT NOT NULL UNIQUE,
      email TEXT NOT NULL,
      first_name TEXT NOT NULL,
      last_name TEXT NOT NULL,
      picture_url TEXT NOT NULL DEFAULT '',
      created_at TEXT NOT NULL
    );
    CREATE TABLE IF NOT EXISTS sessions (
      token_hash TEXT PRIMARY KEY,
      user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
      code_challenge TEXT,
      created_at TEXT NOT NULL,
      expires_at INTEGER NOT NULL
    );`);
  initialised.add(db);
}

const hashToken = (token: string) => createHash("sha256").update(token, "utf8").digest("hex");

interface UserRow {
  id: number;
  public_id: string;
  name: string;
  email: string;
  first_name: string;
  last_name: string;
  picture_url: string;
}

const toUser = (r: UserRow): User => ({
  id: r.id,
  publicID: r.public_id,
  name: r.name,
  email: r.email,
  firstName: r.first_name,
  lastName: r.last_name,
  pictureUrl: r.picture_url,
});

/** The test user called `name`, created on first use. */
export function findOrCreateUser(db: Db, name: string): User {
  ensureAuthSchema(db);
  if (!USER_NAME.test(name)) throw new HttpError(400, "User name must be 1-64 letters, digits, '.', '_' or '-'");
  const existing = db.prepare("SELECT * FROM users WHERE name = ?").get(name) as UserRow | undefined;
  if (existing) return toUser(existing);
  const first = name.charAt(0).toUpperCase() + name.slice(1);
  db.prepare(
    `INSERT INTO users (public_id, name, email, first_name, last_name, created_at)
     VALUES (?, ?, ?, ?, 'Tester', ?)`,
  ).run(randomUUID(), name, `${name.toLowerCase()}@tessel.test`, first, new Date().toISOString());
  return toUser(db.prepare("SELECT * FROM users WHERE name = ?").get(name) as UserRow);
}

/** Starts a session for `user`; the returned token is never stored. */
export function createSession(db: Db, user: User, codeChallenge: string | null = null, maxAgeS = SESSION_MAX_AGE_S): string {
  ensureAuthSchema(db);
  const token = randomBytes(32).toString("base64url");
  db.prepare(
    "INSERT INTO sessions (token_hash, user_id, code_challenge, created_at, expires_at) VALUES (?, ?, ?, ?, ?)",
  ).run(hashToken(token), user.id, codeChallenge, new Date().toISOString(), Date.now() + maxAgeS * 1000);
  return token;
}

export function userForToken(db: Db, token: string): User | null {
  ensureAuthSchema(db);
  if (!token) return null;
  const row = db
    .prepare(
      `SELECT users.* FROM sessions JOIN users ON users.id = sessions.user_id
       WHERE sessions.token_hash = ? AND sessions.expires_at > ?`,
    )
    .get(hashToken(token), Date.now()) as UserRow | undefined;
  return row ? toUser(row) : null;
}

export function endSession(db: Db, token: string): void {
  ensureAuthSchema(db);
  db.prepare("DELETE FROM sessions WHERE token_hash = ?").run(hashToken(token));
}

/** The tokens a request presents: the bearer token first, then the session cookie. */
export function presentedTokens(ctx: Ctx): string[] {
  const out: string[] = [];
  const auth = ctx.req.headers.authorization;
  const m = typeof auth === "string" ? /^Bearer\s+(\S+)\s*$/i.exec(auth) : null;
  if (m) out.push(m[1]!);
  const cookie = ctx.cookies[SESSION_COOKIE];
  if (cookie) out.push(cookie);
  return out;
}

export function currentUser(ctx: Ctx): User | null {
  for (const token of presentedTokens(ctx)) {
    const user = userForToken(ctx.db, token);
    if (user) return user;
  }
  return null;
}

/** For route modules: the signed-in user, or a 401 answer. */
export function requireUser(ctx: Ctx): User {
  const user = currentUser(ctx);
  if (!user) throw new HttpError(401, "Not signed in");
  return user;
}
