// The seeded random harness of the convergence tests: a replayable random source,
// the seeds to run (from the environment), and replicas of one shared document that
// exchange their updates over a network the test drives at random.
//
//   TESSEL_SEED=17   runs only seed 17 in every seeded test (to replay a failure)
//   TESSEL_SEEDS=200 runs 200 seeds from each test's first one (to search harder)
import * as Y from "yjs";

/** A number in [0, 1) per call, plus the draws the tests make from it. */
export interface Random {
  (): number;
  /** An integer in [0, n). */
  int(n: number): number;
  pick<T>(xs: readonly T[]): T;
}

/** mulberry32: small, fast and the same on every platform, so a seed replays exactly. */
export function seededRandom(seed: number): Random {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n: number) => Math.floor(next() * n);
  return Object.assign(next, { int, pick: <T>(xs: readonly T[]) => xs[int(xs.length)] });
}

function positive(name: string, value: string | undefined): number | undefined {
  if (value === undefined || value === "") return undefined;
  const n = Number(value);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${name} must be a whole number, not ${JSON.stringify(value)}`);
  return n;
}

/** The seeds a test runs: its own `count` from `first`, unless the environment says otherwise. */
export function seeds(count: number, first = 1, env: Record<string, string | undefined> = process.env): number[] {
  const one = positive("TESSEL_SEED", env.TESSEL_SEED);
  if (one !== undefined) return [one];
  const n = positive("TESSEL_SEEDS", env.TESSEL_SEEDS) ?? count;
  return Array.from({ length: n }, (_, i) => first + i);
}

/** Runs one seed's body; a failure's message starts with the seed and how to replay it. */
export async function withSeed(seed: number, body: (random: Random) => void | Promise<void>): Promise<void> {
  try {
    await body(seededRandom(seed));
  } catch (error) {
    const prefix = `seed ${seed} failed (replay with TESSEL_SEED=${seed})`;
    if (error instanceof Error) {
      error.message = `${prefix}: ${error.message}`;
      throw error;
    }
    throw new Error(`${prefix}: ${String(error)}`);
  }
}

const REMOTE = Symbol("delivered by the test network");

/**
 * Replicas of one document. Every local change is queued for each other replica
 * that is online; the test delivers queued updates one at a time in any order, cuts
 * replicas off and brings them back (which exchanges what each lacks, as the sync
 * protocol's opening does).
 */
export class Network {
  readonly docs: Y.Doc[];
  private readonly queue: { to: number; update: Uint8Array }[] = [];
  private readonly online: boolean[];

  constructor(
    private readonly random: Random,
    count: number,
    options: { from?: Y.Doc; firstClientId?: number } = {},
  ) {
    this.online = Array.from({ length: count }, () => true);
    this.docs = Array.from({ length: count }, (_, i) => {
      const doc = new Y.Doc();
      // Fixed ids make the order of concurrent inserts (and so each run) repeatable.
      doc.clientID = (options.firstClientId ?? 100) + i;
      if (options.from) Y.applyUpdate(doc, Y.encodeStateAsUpdate(options.from), REMOTE);
      doc.on("update", (update: Uint8Array, origin: unknown) => {
        if (origin === REMOTE || !this.online[i]) return;
        this.docs.forEach((_, j) => {
          if (j !== i && this.online[j]) this.queue.push({ to: j, update });
        });
      });
      return doc;
    });
  }

  get pending(): number {
    return this.queue.length;
  }

  /** Delivers one queued update chosen at random; false when nothing is queued. */
  deliverRandom(): boolean {
    if (this.queue.length === 0) return false;
    const [message] = this.queue.splice(this.random.int(this.queue.length), 1);
    Y.applyUpdate(this.docs[message.to], message.update, REMOTE);
    return true;
  }

  /** Sends `from`'s changes that `to` lacks, at once and outside the queue. */
  sync(from: number, to: number): void {
    const a = this.docs[from];
    const b = this.docs[to];
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)), REMOTE);
  }

  /** Cuts a replica off: what it has queued is lost, and its changes queue for nobody. */
  disconnect(i: number): void {
    this.online[i] = false;
    for (let k = this.queue.length - 1; k >= 0; k--) if (this.queue[k].to === i) this.queue.splice(k, 1);
  }

  /** Brings a replica back and exchanges what it and each online replica lack. */
  reconnect(i: number): void {
    if (this.online[i]) return;
    this.online[i] = true;
    this.docs.forEach((_, j) => {
      if (j === i || !this.online[j]) return;
      this.sync(i, j);
      this.sync(j, i);
    });
  }

  /** One random network event: mostly a delivery, sometimes a replica going away or coming back. */
  step(): void {
    const roll = this.random();
    const i = this.random.int(this.docs.length);
    if (roll < 0.1) {
      if (this.online[i]) this.disconnect(i);
      else this.reconnect(i);
    } else {
      this.deliverRandom();
    }
  }

  /** Everyone online, every update delivered. */
  settle(): void {
    this.docs.forEach((_, i) => this.reconnect(i));
    while (this.deliverRandom());
  }
}
