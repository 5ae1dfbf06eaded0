// Sign-in limits: failed attempts are counted per client address and per account
// over a sliding window; at the limit, further attempts are refused before any
// password is hashed, until the oldest counted failure leaves the window.
import type { IncomingMessage } from "node:http";
import type { Database } from "../storage/database.ts";
import { clearFailures, failuresSince, normaliseEmail, recordFailure } from "./store.ts";

export interface Limits {
  perAddress: number;
  perAccount: number;
  windowMinutes: number;
}

/**
 * The client's address. Behind the reverse proxy every connection comes from the
 * proxy, which appends the address it saw to X-Forwarded-For: only that last entry
 * is the proxy's word; earlier ones are the client's.
 */
export function clientAddress(req: IncomingMessage, trustProxy: boolean): string {
  const forwarded = req.headers["x-forwarded-for"];
  if (trustProxy && typeof forwarded === "string") {
    const last = forwarded.split(",").pop()!.trim();
    if (last) return last;
  }
  return req.socket.remoteAddress ?? "unknown";
}

export const addressBucket = (address: string) => `address:${address}`;
export const accountBucket = (email: string) => `account:${normaliseEmail(email)}`;

/** Seconds until another attempt is allowed, or 0 when it is allowed now. */
export async function waitBeforeAttempt(db: Database, address: string, email: string | null, limits: Limits, now = Date.now()): Promise<number> {
  const windowMs = limits.windowMinutes * 60_000;
  const checks: [string, number][] = [[addressBucket(address), limits.perAddress]];
  if (email) checks.push([accountBucket(email), limits.perAccount]);
  let wait = 0;
  for (const [bucket, limit] of checks) {
    const { count, oldest } = await failuresSince(db, bucket, now - windowMs);
    if (count >= limit && oldest !== null) wait = Math.max(wait, Math.ceil((oldest + windowMs - now) / 1000));
  }
  return wait;
}

export async function attemptFailed(db: Database, address: string, email: string | null, limits: Limits): Promise<void> {
  const buckets = [addressBucket(address)];
  if (email) buckets.push(accountBucket(email));
  await recordFailure(db, buckets, Date.now(), limits.windowMinutes * 60_000);
}

/** A correct password ends the account's run of failures (the address's count stays). */
export async function attemptSucceeded(db: Database, email: string): Promise<void> {
  await clearFailures(db, accountBucket(email));
}

export function waitText(seconds: number): string {
  const minutes = Math.ceil(seconds / 60);
  return `Too many sign-in attempts. Try again in ${minutes} minute${minutes === 1 ? "" : "s"}.`;
}
