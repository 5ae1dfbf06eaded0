// What a thread view renders, as a store it subscribes to: the one snapshot
// and the few ways a turn changes it.
import type { ThreadSnapshot } from "./threadTypes";
import type { ChatMessageRecord } from "./types";
import { upsertInto } from "./upsertMessage";

export class ThreadState {
  private readonly listeners = new Set<() => void>();

  constructor(protected state: ThreadSnapshot) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ThreadSnapshot => this.state;

  protected set(patch: Partial<ThreadSnapshot>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  protected upsert(message: ChatMessageRecord): void {
    const r = upsertInto(this.state.messages, message, this.state.streamingContent);
    this.set({ messages: r.messages, streamingContent: r.streaming });
  }

  protected setPending(update: (ids: Set<string>) => void): void {
    const next = new Set(this.state.pendingToolIds);
    update(next);
    this.set({ pendingToolIds: next });
  }
}
