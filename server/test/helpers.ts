import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before } from "node:test";
import pg from "pg";
import { startService, type RunningService, type ServiceOptions } from "../src/service.ts";
import { startPostgres } from "../testing/postgres.mjs";

/**
 * The storage engine the service's tests run against: SQLite unless
 * TESSEL_TEST_DATABASE=postgres, which starts a throwaway PostgreSQL for the test file.
 */
export const TEST_ENGINE: "sqlite" | "postgres" = process.env.TESSEL_TEST_DATABASE === "postgres" ? "postgres" : "sqlite";

let cluster: ReturnType<typeof startPostgres> | null = null;
let scratch: string | null = null;
let databases = 0;
const running = new Set<RunningService>();

// Registered first, so it runs before the file's own top-level hooks: services
// still open are closed here, before the database server under them goes.
after(async () => {
  for (const svc of running) await svc.close();
  running.clear();
  if (cluster) await (await cluster).stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

/**
 * The address of a new, empty database of the engine under test. `durable` asks for
 * one that outlives the service using it (a file rather than memory for SQLite).
 */
export async function freshDatabase({ durable = false } = {}): Promise<string> {
  if (TEST_ENGINE === "sqlite") {
    if (!durable) return "sqlite::memory:";
    scratch ??= mkdtempSync(join(tmpdir(), "tessel-server-test-"));
    return join(scratch, `db${++databases}.sqlite`);
  }
  cluster ??= startPostgres();
  const { url } = await cluster;
  const name = `test_${++databases}`;
  const admin = new pg.Client({ connectionString: url });
  await admin.connect();
  try {
    await admin.query(`CREATE DATABASE ${name}`);
  } finally {
    await admin.end();
  }
  const fresh = new URL(url);
  fresh.pathname = `/${name}`;
  return fresh.toString();
}

/** Starts a fresh service (on a new, empty database) for the enclosing test file. */
export function useService(options: ServiceOptions = {}): { readonly svc: RunningService } {
  const holder = {} as { svc: RunningService };
  before(async () => {
    holder.svc = await startService({ database: await freshDatabase(), ...options });
    running.add(holder.svc);
  });
  after(async () => {
    if (running.delete(holder.svc)) await holder.svc.close();
  });
  return holder;
}

export const CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

/** The desktop login address the shell opens, plus the form's `user` field. */
export function desktopLogin(base: string, redirect: string, user: string): string {
  return `${base}/auth/login?redirect_uri=${encodeURIComponent(redirect)}&desktop=1` + `&code_challenge=${CHALLENGE}&code_challenge_method=S256&user=${user}`;
}

/** Signs `user` in through the desktop login page and returns the token from the redirect. */
export async function signIn(base: string, user: string): Promise<string> {
  const res = await fetch(desktopLogin(base, "http://127.0.0.1:50123/callback", user), { redirect: "manual" });
  if (res.status !== 302) throw new Error(`login answered ${res.status}`);
  const token = new URL(res.headers.get("location")!).searchParams.get("token");
  if (!token) throw new Error("no token in redirect");
  return token;
}
