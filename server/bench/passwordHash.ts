// npm run bench:hash — what a sign-in costs: argon2id time per hash and verify, and the
// longest stall of the event loop (which relays document edits) while it runs, with
// the hashing in the worker pool and, side by side, on the main thread.
import { randomBytes } from "node:crypto";
import { argon2id } from "hash-wasm";
import { hashPassword, verifyPassword } from "../src/accounts/passwords.ts";

const N = 10;
const PARAMS = { parallelism: 1, iterations: 2, memorySize: 19456, hashLength: 32 } as const;

async function measure(work: (i: number) => Promise<unknown>): Promise<{ meanMs: number; stallMs: number }> {
  let stall = 0;
  let last = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    stall = Math.max(stall, now - last);
    last = now;
  }, 2);
  const start = performance.now();
  for (let i = 0; i < N; i++) await work(i);
  const meanMs = (performance.now() - start) / N;
  clearInterval(timer);
  return { meanMs, stallMs: stall };
}

const stored = await hashPassword("warm up the pool"); // starts the worker
const rows = [
  ["hash, worker pool", await measure((i) => hashPassword(`correct horse battery ${i}`))],
  ["verify, worker pool", await measure(() => verifyPassword("correct horse battery", stored))],
  ["hash, main thread", await measure((i) => argon2id({ ...PARAMS, password: `correct horse battery ${i}`, salt: randomBytes(16), outputType: "encoded" }))],
] as const;
console.log(`argon2id m=${PARAMS.memorySize} KiB t=${PARAMS.iterations} p=${PARAMS.parallelism}, mean of ${N}`);
for (const [name, r] of rows) {
  console.log(`${name.padEnd(20)} ${r.meanMs.toFixed(1).padStart(7)} ms each   longest event-loop stall ${r.stallMs.toFixed(1).padStart(6)} ms`);
}
