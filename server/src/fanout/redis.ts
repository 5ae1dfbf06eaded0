// Fan-out over Redis pub/sub: one channel, binary messages, one connection to publish
// (commands are pipelined in order) and one subscribed.
import { Redis } from "ioredis";
import { BaseFanout, encodeEnvelope, type FanoutMessage } from "./fanout.ts";

export const CHANNEL = "tessel:fanout";

export class RedisFanout extends BaseFanout {
  readonly engine = "redis" as const;
  private publisher: Redis | null = null;
  private subscriber: Redis | null = null;
  private everReady = false;

  constructor(private readonly url: string) {
    super();
  }

  async start(): Promise<void> {
    // Auto-pipelining sends the commands of one turn of the event loop in one write:
    // under load a socket write per published update costs more than everything
    // else on the way out. Order on the connection is kept.
    const options = { lazyConnect: true, maxRetriesPerRequest: 1, enableOfflineQueue: true, enableAutoPipelining: true };
    this.publisher = new Redis(this.url, options);
    this.subscriber = new Redis(this.url, options);
    for (const client of [this.publisher, this.subscriber]) {
      client.on("error", (err: Error) => console.error(`[fanout] redis: ${err.message}`));
    }
    this.subscriber.on("messageBuffer", (channel: Buffer, message: Buffer) => {
      if (channel.toString() === CHANNEL) this.deliver(new Uint8Array(message.buffer, message.byteOffset, message.length));
    });
    // ioredis subscribes again by itself after a reconnect; what was sent meanwhile is lost.
    this.subscriber.on("ready", () => {
      if (this.everReady) this.resync();
      this.everReady = true;
    });
    await Promise.all([this.publisher.connect(), this.subscriber.connect()]);
    await this.subscriber.subscribe(CHANNEL);
  }

  publish(message: FanoutMessage): void {
    const bytes = encodeEnvelope(this.instance, message);
    this.publisher?.publish(CHANNEL, Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength)).catch((err: Error) => {
      console.error(`[fanout] could not publish: ${err.message}`);
    });
  }

  async close(): Promise<void> {
    const clients = [this.publisher, this.subscriber];
    this.publisher = this.subscriber = null;
    await Promise.all(clients.map((c) => c?.quit().catch(() => c.disconnect())));
  }
}
