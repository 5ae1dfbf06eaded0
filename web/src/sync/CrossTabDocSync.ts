// Keeps a local document identical in every window of the program. Local
// documents have no service to meet at, so windows exchange CRDT updates over a
// broadcast channel; the shared browser database is only read at load time.
import * as Y from "yjs";

/** Distinct from the metadata notice channel of the local store. */
const DOC_SYNC_CHANNEL = "tessel-doc-sync";
const CROSS_TAB_ORIGIN = "cross-tab";

interface CrossTabMessage {
  type: "update" | "sync-request" | "sync-response";
  docId: string;
  payload: number[] | null;
}

export interface ChannelLike {
  postMessage(message: unknown): void;
  close(): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export class CrossTabDocSync {
  private readonly channel: ChannelLike;
  private destroyed = false;

  constructor(
    private readonly docId: string,
    private readonly doc: Y.Doc,
    createChannel: (name: string) => ChannelLike = (name) => new BroadcastChannel(name) as unknown as ChannelLike,
  ) {
    this.channel = createChannel(DOC_SYNC_CHANNEL);
    this.channel.onmessage = (event) => this.onMessage(event.data);
    doc.on("update", this.onUpdate);
    this.post({ type: "sync-request", docId, payload: null });
  }

  private post(message: CrossTabMessage): void {
    if (this.destroyed) return;
    try {
      this.channel.postMessage(message);
    } catch (error) {
      console.warn("[CrossTabDocSync] post failed", error);
    }
  }

  private onUpdate = (update: Uint8Array, origin: unknown): void => {
    if (origin === CROSS_TAB_ORIGIN) return;
    this.post({ type: "update", docId: this.docId, payload: Array.from(update) });
  };

  private onMessage(data: unknown): void {
    if (this.destroyed || !data || typeof data !== "object") return;
    const message = data as CrossTabMessage;
    if (message.docId !== this.docId) return;
    if (message.type === "sync-request") {
      this.post({
        type: "sync-response",
        docId: this.docId,
        payload: Array.from(Y.encodeStateAsUpdate(this.doc)),
      });
      return;
    }
    if ((message.type === "update" || message.type === "sync-response") && Array.isArray(message.payload)) {
      try {
        Y.applyUpdate(this.doc, Uint8Array.from(message.payload), CROSS_TAB_ORIGIN);
      } catch (error) {
        console.warn("[CrossTabDocSync] update dropped", error);
      }
    }
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    this.doc.off("update", this.onUpdate);
    this.channel.onmessage = null;
    this.channel.close();
  }
}
