// Fan-out over PostgreSQL LISTEN/NOTIFY. A notification carries at most 8000 bytes of
// text, so a message travels as Base64 in one notification or, when larger, in
// numbered chunks sent in the same transaction (PostgreSQL delivers a transaction's
// notifications together and in order, so a message is never interleaved).
import pg from "pg";
import { BaseFanout, encodeEnvelope, type FanoutMessage } from "./fanout.ts";

export const CHANNEL = "tessel_fanout";
// Below NOTIFY's 8000-byte limit with room for the chunk header.
export const MAX_PAYLOAD = 7900;
const MAX_BATCH = 500;
const RECONNECT_MS = [100, 250, 500, 1000, 2000];

/** Notification payloads for one encoded message; `id` must be unique to this sender. */
export function toPayloads(bytes: Uint8Array, id: string, max = MAX_PAYLOAD): string[] {
  const text = Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString("base64");
  if (text.length + id.length + 2 <= max) return [`w${id}:${text}`];
  const header = `c${id}:0000000:0000000:`.length;
  const size = Math.floor((max - header) / 4) * 4;
  const count = Math.ceil(text.length / size);
  const out: string[] = [];
  for (let i = 0; i < count; i++) out.push(`c${id}:${i}:${count}:${text.slice(i * size, (i + 1) * size)}`);
  return out;
}

/** Puts chunked payloads back together; one per listening connection. */
export class Reassembler {
  private readonly partial = new Map<string, string[]>();

  /** The whole message's bytes, or null while chunks are missing or for a malformed payload. */
  accept(payload: string): Uint8Array | null {
    if (payload.startsWith("w")) {
      const cut = payload.indexOf(":");
      return cut < 0 ? null : new Uint8Array(Buffer.from(payload.slice(cut + 1), "base64"));
    }
    const m = /^c([^:]+):(\d+):(\d+):/.exec(payload);
    if (!payload.startsWith("c") || !m) return null;
    const [, id, index, count] = m;
    const parts = this.partial.get(id!) ?? [];
    parts[Number(index)] = payload.slice(m[0].length);
    if (parts.filter((p) => p !== undefined).length < Number(count)) {
      this.partial.set(id!, parts);
      return null;
    }
    this.partial.delete(id!);
    return new Uint8Array(Buffer.from(parts.join(""), "base64"));
  }

  /** Forgets half-received messages (their remaining chunks went with a lost connection). */
  clear(): void {
    this.partial.clear();
  }
}

export class PostgresFanout extends BaseFanout {
  readonly engine = "postgres" as const;
  private listener: pg.Client | null = null;
  private publisher: pg.Client | null = null;
  private readonly reassembler = new Reassembler();
  private queue: string[] = [];
  private sending = false;
  private counter = 0;
  private closed = false;
  private failures = 0;

  constructor(private readonly url: string) {
    super();
  }

  async start(): Promise<void> {
    this.publisher = await this.connectPublisher();
    await this.listen();
  }

  publish(message: FanoutMessage): void {
    if (this.closed) return;
    const id = `${this.instance}.${(this.counter++).toString(36)}`;
    this.queue.push(...toPayloads(encodeEnvelope(this.instance, message), id));
    if (!this.sending) void this.flush();
  }

  // One query at a time keeps the publishing order; what piles up meanwhile goes in the next.
  private async flush(): Promise<void> {
    this.sending = true;
    try {
      while (this.queue.length > 0 && !this.closed) {
        const batch = this.queue.splice(0, MAX_BATCH);
        // A large message's chunks must share a transaction: never cut a batch inside one.
        while (this.queue.length > 0 && this.queue[0]!.startsWith("c") && !/^c[^:]+:0:/.test(this.queue[0]!)) {
          batch.push(this.queue.shift()!);
        }
        try {
          this.publisher ??= await this.connectPublisher();
          await this.publisher.query("SELECT pg_notify($1, p) FROM unnest($2::text[]) AS p", [CHANNEL, batch]);
        } catch (err) {
          // The stored update is safe; peers read it again from storage when they resync.
          console.error(`[fanout] could not notify (${batch.length} dropped): ${(err as Error).message}`);
          this.publisher?.end().catch(() => undefined);
          this.publisher = null;
        }
      }
    } finally {
      this.sending = false;
    }
  }

  private async connectPublisher(): Promise<pg.Client> {
    const client = new pg.Client({ connectionString: this.url });
    client.on("error", () => {
      if (this.publisher === client) this.publisher = null;
    });
    await client.connect();
    return client;
  }

  private async listen(): Promise<void> {
    const client = new pg.Client({ connectionString: this.url });
    client.on("notification", (n) => {
      if (n.channel !== CHANNEL || !n.payload) return;
      const bytes = this.reassembler.accept(n.payload);
      if (bytes) this.deliver(bytes);
    });
    const lost = () => {
      if (this.listener !== client || this.closed) return;
      this.listener = null;
      void client.end().catch(() => undefined);
      this.reconnect();
    };
    client.on("error", lost);
    client.on("end", lost);
    await client.connect();
    await client.query(`LISTEN ${CHANNEL}`);
    this.listener = client;
  }

  private reconnect(): void {
    const delay = RECONNECT_MS[Math.min(this.failures, RECONNECT_MS.length - 1)]!;
    setTimeout(() => {
      if (this.closed) return;
      this.listen().then(
        () => {
          this.failures = 0;
          this.reassembler.clear();
          this.resync();
        },
        () => {
          this.failures++;
          this.reconnect();
        },
      );
    }, delay).unref();
  }

  async close(): Promise<void> {
    this.closed = true;
    const clients = [this.listener, this.publisher];
    this.listener = this.publisher = null;
    await Promise.all(clients.map((c) => c?.end().catch(() => undefined)));
  }
}
