// Team accounts: an e-mail address and an argon2id hash beside the user record every
// area already knows (users), and the failed sign-ins the rate limits count. Both are
// in the database so that every instance behind one address sees the same figures.
import type { Database, Migration } from "../storage/database.ts";

export const ACCOUNT_MIGRATIONS: readonly Migration[] = [
  {
    area: "accounts",
    version: 1,
    sqlite: `
      CREATE TABLE accounts (
        user_id INTEGER PRIMARY KEY,
        email TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        created_at TEXT NOT NULL
      );
      CREATE TABLE sign_in_failures (
        bucket TEXT NOT NULL,
        at INTEGER NOT NULL
      );
      CREATE INDEX sign_in_failures_bucket ON sign_in_failures (bucket, at);`,
    postgres: `
      CREATE TABLE accounts (
        user_id BIGINT PRIMARY KEY,
        email TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        created_at TEXT NOT NULL
      );
      CREATE TABLE sign_in_failures (
        bucket TEXT NOT NULL,
        at BIGINT NOT NULL
      );
      CREATE INDEX sign_in_failures_bucket ON sign_in_failures (bucket, at);`,
  },
  {
    area: "accounts",
    version: 2,
    // Sign-ins through an OpenID Connect provider: the round trip's secrets until the
    // provider sends the browser back, and which provider account is which user.
    sqlite: `
      CREATE TABLE oidc_states (
        state TEXT PRIMARY KEY,
        nonce TEXT NOT NULL,
        verifier TEXT NOT NULL,
        login TEXT NOT NULL,
        expires_at INTEGER NOT NULL
      );
      CREATE TABLE oidc_identities (
        issuer TEXT NOT NULL,
        subject TEXT NOT NULL,
        user_id INTEGER NOT NULL,
        PRIMARY KEY (issuer, subject)
      );`,
    postgres: `
      CREATE TABLE oidc_states (
        state TEXT PRIMARY KEY,
        nonce TEXT NOT NULL,
        verifier TEXT NOT NULL,
        login TEXT NOT NULL,
        expires_at BIGINT NOT NULL
      );
      CREATE TABLE oidc_identities (
        issuer TEXT NOT NULL,
        subject TEXT NOT NULL,
        user_id BIGINT NOT NULL,
        PRIMARY KEY (issuer, subject)
      );`,
  },
];

export interface Account {
  userId: number;
  email: string;
  passwordHash: string;
}

/** Addresses are compared without case and surrounding space. */
export const normaliseEmail = (email: string): string => email.trim().toLowerCase();

const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;
export const isEmail = (email: string): boolean => email.length <= 254 && EMAIL.test(email);

export async function findAccount(db: Database, email: string): Promise<Account | null> {
  const row = await db.get<{ user_id: number | string; email: string; password_hash: string }>(
    "SELECT user_id, email, password_hash FROM accounts WHERE email = ?",
    [normaliseEmail(email)],
  );
  return row ? { userId: Number(row.user_id), email: row.email, passwordHash: row.password_hash } : null;
}

/** Adds the account of `userId`; false when the address is taken. */
export async function insertAccount(db: Database, userId: number, email: string, passwordHash: string): Promise<boolean> {
  const { changes } = await db.run(
    `INSERT INTO accounts (user_id, email, password_hash, created_at) VALUES (?, ?, ?, ?)
     ON CONFLICT (email) DO NOTHING`,
    [userId, normaliseEmail(email), passwordHash, new Date().toISOString()],
  );
  return changes === 1;
}

/** Failed sign-ins of a bucket ("address:<ip>" or "account:<email>") since `since` (ms). */
export async function failuresSince(db: Database, bucket: string, since: number): Promise<{ count: number; oldest: number | null }> {
  const row = await db.get<{ n: number | string; oldest: number | string | null }>(
    "SELECT COUNT(*) AS n, MIN(at) AS oldest FROM sign_in_failures WHERE bucket = ? AND at > ?",
    [bucket, since],
  );
  return { count: Number(row?.n ?? 0), oldest: row?.oldest == null ? null : Number(row.oldest) };
}

export async function recordFailure(db: Database, buckets: readonly string[], now: number, windowMs: number): Promise<void> {
  await db.transaction(async (tx) => {
    for (const bucket of buckets) {
      await tx.run("DELETE FROM sign_in_failures WHERE bucket = ? AND at <= ?", [bucket, now - windowMs]);
      await tx.run("INSERT INTO sign_in_failures (bucket, at) VALUES (?, ?)", [bucket, now]);
    }
  });
}

export async function clearFailures(db: Database, bucket: string): Promise<void> {
  await db.run("DELETE FROM sign_in_failures WHERE bucket = ?", [bucket]);
}
