// Cross-window notices about local document records. This window's own listeners
// are called synchronously first; BroadcastChannel never echoes to its sender.

export type MetadataNoticeType = "document-created" | "document-updated" | "document-deleted";

export interface MetadataNotice {
  type: MetadataNoticeType;
  publicID: string;
  timestamp: number;
}

type MetadataListener = (notice: MetadataNotice) => void;

const METADATA_CHANNEL_NAME = "tessel-metadata-sync";
const ALL = "*";

export class MetadataChannel {
  private listeners = new Map<string, Set<MetadataListener>>();
  private channel: BroadcastChannel | null;
  private destroyed = false;

  constructor(name = METADATA_CHANNEL_NAME) {
    this.channel = typeof BroadcastChannel === "undefined" ? null : new BroadcastChannel(name);
    if (this.channel) {
      this.channel.onmessage = (e: MessageEvent) => {
        const n = e.data as MetadataNotice | undefined;
        if (n && typeof n.publicID === "string" && typeof n.type === "string") this.deliver(n);
      };
    }
  }

  /** `key` is a document id, or "*" for every document. */
  subscribe(key: string, listener: MetadataListener): () => void {
    if (this.destroyed) return () => {};
    let set = this.listeners.get(key);
    if (!set) this.listeners.set(key, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(key) === set) this.listeners.delete(key);
    };
  }

  broadcast(notice: MetadataNotice): void {
    if (this.destroyed) return;
    this.deliver(notice);
    this.channel?.postMessage(notice);
  }

  destroy(): void {
    this.destroyed = true;
    this.listeners.clear();
    this.channel?.close();
    this.channel = null;
  }

  private deliver(notice: MetadataNotice): void {
    if (this.destroyed) return;
    const targets = [...(this.listeners.get(notice.publicID) ?? []), ...(this.listeners.get(ALL) ?? [])];
    for (const l of targets) {
      try {
        l(notice);
      } catch (err) {
        console.error("[MetadataChannel] listener failed", err);
      }
    }
  }
}

let instance: MetadataChannel | null = null;

/** The one instance of this window. */
export function metadataChannel(): MetadataChannel {
  if (!instance) instance = new MetadataChannel();
  return instance;
}

export function broadcastMetadata(type: MetadataNoticeType, publicID: string): void {
  metadataChannel().broadcast({ type, publicID, timestamp: Date.now() });
}
