// What an account needs from the user and session records that every area reads:
// a user made from the sign-up form, sessions of the configured length, and the
// end of all of one user's sessions.
import { randomUUID } from "node:crypto";
import { createSession, type User } from "../auth/sessions.ts";
import type { Database } from "../storage/database.ts";

interface UserRow {
  id: number | string;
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

const userOf = (r: UserRow): User => ({
  id: Number(r.id),
  publicID: r.public_id,
  name: r.name,
  email: r.email,
  firstName: r.first_name,
  lastName: r.last_name,
  pictureUrl: r.picture_url,
});

/** The user whose unique name is the (normalised) address, made on first use. */
export async function findOrCreateAccountUser(db: Database, email: string, name: string): Promise<User> {
  const { first, last } = splitName(name);
  await db.run(
    `INSERT INTO users (public_id, name, email, first_name, last_name, created_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT (name) DO UPDATE SET first_name = excluded.first_name, last_name = excluded.last_name`,
    [randomUUID(), email, email, first, last, new Date().toISOString()],
  );
  return userOf((await db.get<UserRow>("SELECT * FROM users WHERE name = ?", [email]))!);
}

/**
 * A new user for a new account, or null when the address already names a user (one
 * who signs in through the OpenID provider, or another sign-up a moment earlier):
 * a password sign-up never takes over an existing user.
 */
export async function createAccountUser(db: Database, email: string, name: string): Promise<User | null> {
  const { first, last } = splitName(name);
  const row = await db.get<UserRow>(
    `INSERT INTO users (public_id, name, email, first_name, last_name, created_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT (name) DO NOTHING RETURNING *`,
    [randomUUID(), email, email, first, last, new Date().toISOString()],
  );
  return row ? userOf(row) : null;
}

export async function userById(db: Database, id: number): Promise<User | null> {
  const row = await db.get<UserRow>("SELECT * FROM users WHERE id = ?", [id]);
  return row ? userOf(row) : null;
}

/** A session of `days`; expired sessions are dropped on the way, they can never be used again. */
export async function startSession(db: Database, user: User, challenge: string | null, days: number): Promise<string> {
  const token = await createSession(db, user, challenge, days * 86_400);
  await db.run("DELETE FROM sessions WHERE expires_at <= ?", [Date.now()]);
  return token;
}

/** Ends every session of the user (sign out everywhere); returns how many there were. */
export async function endAllSessions(db: Database, userId: number): Promise<number> {
  return (await db.run("DELETE FROM sessions WHERE user_id = ?", [userId])).changes;
}
