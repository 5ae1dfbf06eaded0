// Password hashing with argon2id (the OWASP baseline: 19 MiB, 2 passes, 1 lane). The
// encoded form carries its own salt and parameters, so stronger settings later still
// verify the hashes made before. The work runs in worker threads (see hashWorker.mjs).
import { randomBytes } from "node:crypto";
import { availableParallelism } from "node:os";
import { Worker } from "node:worker_threads";

const PARAMS = { parallelism: 1, iterations: 2, memorySize: 19456, hashLength: 32 } as const;

export const MIN_PASSWORD_LENGTH = 10;
// Long enough for any pass phrase, short enough that hashing it cannot be used to stall us.
export const MAX_PASSWORD_LENGTH = 1024;

type Job = { resolve(v: unknown): void; reject(e: Error): void };

class HashPool {
  private readonly workers: Worker[] = [];
  private readonly jobs = new Map<number, Job>();
  private next = 0;

  private worker(): Worker {
    const size = Math.max(1, Math.min(2, availableParallelism()));
    if (this.workers.length < size) {
      const w = new Worker(new URL("./hashWorker.mjs", import.meta.url));
      w.on("message", ({ id, result, error }: { id: number; result?: unknown; error?: string }) => {
        const job = this.jobs.get(id);
        this.jobs.delete(id);
        this.idle();
        if (error !== undefined) job?.reject(new Error(error));
        else job?.resolve(result);
      });
      w.on("error", (err) => {
        // A dead worker fails its waiting jobs; the next call starts a new one.
        this.workers.splice(this.workers.indexOf(w), 1);
        for (const [id, job] of this.jobs) {
          this.jobs.delete(id);
          job.reject(err);
        }
      });
      // Only after the listeners: adding a "message" listener refs the worker again.
      w.unref();
      this.workers.push(w);
      return w;
    }
    return this.workers[this.next % this.workers.length]!;
  }

  /** An idle pool does not keep the process alive; one with work does. */
  private idle(): void {
    if (this.jobs.size === 0) for (const w of this.workers) w.unref();
  }

  run<T>(message: Record<string, unknown>): Promise<T> {
    const id = ++this.next;
    return new Promise<T>((resolve, reject) => {
      this.jobs.set(id, { resolve: resolve as (v: unknown) => void, reject });
      const w = this.worker();
      w.ref();
      w.postMessage({ id, ...message });
    });
  }
}

const pool = new HashPool();

export async function hashPassword(password: string): Promise<string> {
  return pool.run<string>({ op: "hash", password, salt: randomBytes(16), params: PARAMS });
}

export async function verifyPassword(password: string, encoded: string): Promise<boolean> {
  if (!encoded.startsWith("$argon2id$")) return false;
  try {
    return await pool.run<boolean>({ op: "verify", password, hash: encoded });
  } catch {
    return false;
  }
}

// Made once: an unknown address costs as much time as a known one, so the answer's
// timing does not tell which addresses have accounts.
let dummy: Promise<string> | null = null;
export async function spendVerifyTime(password: string): Promise<void> {
  dummy ??= hashPassword(randomBytes(16).toString("hex"));
  await verifyPassword(password, await dummy);
}

/** Why a new password is refused, or null. */
export function passwordProblem(password: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return `The password must have at least ${MIN_PASSWORD_LENGTH} characters.`;
  if (password.length > MAX_PASSWORD_LENGTH) return `The password must have at most ${MAX_PASSWORD_LENGTH} characters.`;
  return null;
}
