// What an account needs from the user and session records that every area reads:
// a user made from the sign-up form, sessions of the configured length, and the
// end of all of one user's sessions.
import { randomUUID } from "node:crypto";
import { createSession, ensureAuthSchema, type User } from "../auth/sessions.ts";
import type { Db } from "../db.ts";

interface UserRow {
  id: number;
  public_id: string;
  name: string;
  email: string;
  first_name: string;
  last_name: string;
  picture_url: string;
}

/** "Ada King Lovelace" → first "Ada", last "King Lovelace". */
export function splitName(name: string): { first: string; last: string } {
  const clean = name.trim().replace(/\s+/g, " ");
  const space = clean.indexOf(" ");
  return space < 0 ? { first: clean, last: "" } : { first: clean.slice(0, space), last: clean.slice(space + 1) };
}

/**
 * The user of a new account; the e-mail address (normalised) is its unique name. A
 * user left without an account by an interrupted sign-up is taken over.
 */
export function findOrCreateAccountUser(db: Db, email: string, name: string): User {
  ensureAuthSchema(db);
  const { first, last } = splitName(name);
  const existing = db.prepare("SELECT * FROM users WHERE name = ?").get(email) as UserRow | undefined;
  if (existing) {
    db.prepare("UPDATE users SET first_name = ?, last_name = ? WHERE id = ?").run(first, last, existing.id);
    return userOf({ ...existing, first_name: first, last_name: last });
  }
  const row = db
    .prepare(
      `INSERT INTO users (public_id, name, email, first_name, last_name, created_at)
       VALUES (?, ?, ?, ?, ?, ?) RETURNING *`,
    )
    .get(randomUUID(), email, email, first, last, new Date().toISOString()) as UserRow;
  return userOf(row);
}

export function userById(db: Db, id: number): User | null {
  ensureAuthSchema(db);
  const row = db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
  return row ? userOf(row) : null;
}

const userOf = (r: UserRow): User => ({
  id: r.id,
  publicID: r.public_id,
  name: r.name,
  email: r.email,
  firstName: r.first_name,
  lastName: r.last_name,
  pictureUrl: r.picture_url,
});

/** A session of `days`; expired sessions are dropped on the way, they can never be used again. */
export function startSession(db: Db, user: User, challenge: string | null, days: number): string {
  const token = createSession(db, user, challenge, days * 86_400);
  db.prepare("DELETE FROM sessions WHERE expires_at <= ?").run(Date.now());
  return token;
}

/** Ends every session of the user (sign out everywhere); returns how many there were. */
export function endAllSessions(db: Db, userId: number): number {
  ensureAuthSchema(db);
  return db.prepare("DELETE FROM sessions WHERE user_id = ?").run(userId).changes;
}
