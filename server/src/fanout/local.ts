// Fan-out inside one process. A lone instance has no one to tell (its own bus stays
// empty); several services in one process sharing a bus behave as separate instances,
// with delivery deferred as a network would.
import { BaseFanout, encodeEnvelope, type FanoutMessage } from "./fanout.ts";

export class LocalBus {
  readonly members = new Set<LocalFanout>();
}

export class LocalFanout extends BaseFanout {
  readonly engine = "local" as const;

  constructor(private readonly bus = new LocalBus()) {
    super();
  }

  async start(): Promise<void> {
    this.bus.members.add(this);
  }

  publish(message: FanoutMessage): void {
    if (this.bus.members.size < 2) return;
    const bytes = encodeEnvelope(this.instance, message);
    const members = Array.from(this.bus.members).filter((m) => m !== this);
    setImmediate(() => {
      for (const member of members) if (this.bus.members.has(member)) member.receive(bytes);
    });
  }

  private receive(bytes: Uint8Array): void {
    this.deliver(bytes);
  }

  async close(): Promise<void> {
    this.bus.members.delete(this);
  }
}
