// One websocket per open cloud document. Sends local CRDT updates and presence,
// applies what the service relays, watches liveness and reconnects with backoff.
import { ObservableV2 } from "lib0/observable";
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";
import { decodeMessage, encodeAwareness, encodeSyncUpdate, MESSAGE_AWARENESS, MESSAGE_MCP_SYNC_AND_AWARENESS, MESSAGE_SYNC, SYNC_UPDATE } from "./messages";
import { MAX_BACKOFF_MS, reconnectDelay, resolveSocketAddress } from "./socketUrl";

type SocketStatus = "connected" | "connecting" | "disconnected";

/** The subset of the WebSocket API we rely on (browser WebSocket and `ws` both fit). */
export interface SocketLike {
  binaryType: string;
  readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: { code: number; reason?: string }) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  send(data: Uint8Array): void;
  close(code?: number, reason?: string): void;
}
export type SocketFactory = (url: string) => SocketLike;

type Events = {
  "status": (event: { status: SocketStatus }) => void;
  "connection-close": (event: { code: number; reason?: string }, provider: DocumentSocketProvider) => void;
  "connection-error": (event: unknown, provider: DocumentSocketProvider) => void;
};

interface DocumentSocketProviderOptions {
  /** Defaults to the global WebSocket. */
  createSocket?: SocketFactory;
  awareness?: awarenessProtocol.Awareness;
  log?: (...args: unknown[]) => void;
}

const OPEN = 1;
const LIVENESS_INTERVAL_MS = 3000;
const LIVENESS_TIMEOUT_MS = 30000;
const CLOSE_NO_RECONNECT = 4000;

function defaultSocketFactory(url: string): SocketLike {
  return new WebSocket(url) as unknown as SocketLike;
}

function toBytes(data: unknown): Uint8Array {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new Error("Unexpected websocket frame");
}

export class DocumentSocketProvider extends ObservableV2<Events> {
  readonly serverUrl: string;
  readonly publicID: string;
  readonly sessionID: string;
  readonly doc: Y.Doc;
  readonly awareness: awarenessProtocol.Awareness;
  ws: SocketLike | null = null;
  wsconnected = false;
  wsconnecting = false;
  wsUnsuccessfulReconnects = 0;
  wsLastMessageReceived = 0;
  shouldConnect = true;
  maxBackoffTime = MAX_BACKOFF_MS;
  isHandlingMCPTransaction = false;
  lastUserEditPublicID: string | null = null;

  private readonly createSocket: SocketFactory;
  private readonly log: (...args: unknown[]) => void;
  private readonly livenessTimer: ReturnType<typeof setInterval>;
  private reconnectTimer: ReturnType<typeof setTimeout> | null = null;
  private destroyed = false;

  constructor(serverUrl: string, doc: Y.Doc, options: DocumentSocketProviderOptions = {}) {
    super();
    const address = resolveSocketAddress(serverUrl, doc.clientID);
    this.serverUrl = address.url;
    this.publicID = address.publicID;
    this.sessionID = address.sessionID;
    this.doc = doc;
    this.awareness = options.awareness ?? new awarenessProtocol.Awareness(doc);
    this.createSocket = options.createSocket ?? defaultSocketFactory;
    this.log = options.log ?? ((...args) => console.warn("[DocumentSocketProvider]", ...args));

    doc.on("update", this.onDocUpdate);
    this.awareness.on("update", this.onAwarenessUpdate);
    this.livenessTimer = setInterval(this.checkLiveness, LIVENESS_INTERVAL_MS);
    this.connect();
  }

  get synced(): boolean {
    return this.wsconnected;
  }

  private send(frame: Uint8Array): void {
    const ws = this.ws;
    if (ws && this.wsconnected && ws.readyState === OPEN) {
      try {
        ws.send(frame);
      } catch (error) {
        this.log("send failed", error);
      }
    }
  }

  /** Sends a raw frame when the socket is open; used by the manager for type 4. */
  sendMessage(frame: Uint8Array): boolean {
    if (!this.ws || !this.wsconnected || this.ws.readyState !== OPEN) return false;
    this.send(frame);
    return true;
  }

  private onDocUpdate = (update: Uint8Array, origin: unknown): void => {
    if (origin !== this) this.send(encodeSyncUpdate(update));
  };

  private onAwarenessUpdate = (changes: { added: number[]; updated: number[]; removed: number[] }, origin: unknown): void => {
    // States we just applied from the service are not echoed back: the service
    // already relayed them to everyone else.
    if (origin === this) return;
    const clients = changes.added.concat(changes.updated, changes.removed);
    this.send(encodeAwareness(awarenessProtocol.encodeAwarenessUpdate(this.awareness, clients)));
  };

  private checkLiveness = (): void => {
    if (this.wsconnected && Date.now() - this.wsLastMessageReceived > LIVENESS_TIMEOUT_MS) {
      this.log("no message received in a long time - not even your own awareness updates (which are updated every 15 seconds)");
      this.ws?.close();
    }
  };

  private applyRemoteUpdate(syncType: number, payload: Uint8Array): void {
    if (syncType !== SYNC_UPDATE) throw new Error(`Unexpected sync message type: ${syncType}`);
    Y.applyUpdate(this.doc, payload, this);
  }

  private handleMessage(frame: Uint8Array): void {
    this.wsLastMessageReceived = Date.now();
    let message;
    try {
      message = decodeMessage(frame);
    } catch (error) {
      this.log("malformed message dropped", error);
      return;
    }
    try {
      switch (message.type) {
        case MESSAGE_SYNC:
          if ("syncType" in message) this.applyRemoteUpdate(message.syncType, message.payload);
          break;
        case MESSAGE_AWARENESS:
          if ("update" in message) awarenessProtocol.applyAwarenessUpdate(this.awareness, message.update, this);
          break;
        case MESSAGE_MCP_SYNC_AND_AWARENESS:
          if (!("userPublicID" in message)) break;
          // The editor binding reads this flag synchronously inside the update
          // to tell agent edits from other remote edits.
          this.isHandlingMCPTransaction = true;
          try {
            this.lastUserEditPublicID = message.userPublicID;
            this.applyRemoteUpdate(message.syncType, message.payload);
            awarenessProtocol.applyAwarenessUpdate(this.awareness, message.awareness, this);
          } finally {
            this.isHandlingMCPTransaction = false;
          }
          break;
        default:
          this.log("Unable to compute message");
      }
    } catch (error) {
      this.log("update could not be applied and was dropped", error);
    }
  }

  private openSocket(): void {
    if (!this.shouldConnect || this.ws !== null || this.destroyed) return;
    let ws: SocketLike;
    try {
      ws = this.createSocket(this.serverUrl);
    } catch (error) {
      this.emit("connection-error", [error, this]);
      this.wsUnsuccessfulReconnects++;
      this.scheduleReconnect();
      return;
    }
    ws.binaryType = "arraybuffer";
    this.ws = ws;
    this.wsconnecting = true;
    this.wsconnected = false;
    this.emit("status", [{ status: "connecting" }]);

    ws.onmessage = (event) => {
      if (this.ws !== ws) return;
      try {
        this.handleMessage(toBytes(event.data));
      } catch (error) {
        this.log("frame dropped", error);
      }
    };
    ws.onerror = (event) => {
      if (this.ws === ws) this.emit("connection-error", [event, this]);
    };
    ws.onclose = (event) => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.wsconnecting = false;
      this.emit("connection-close", [event, this]);
      if (this.wsconnected) {
        this.wsconnected = false;
        const others = Array.from(this.awareness.getStates().keys()).filter((c) => c !== this.doc.clientID);
        awarenessProtocol.removeAwarenessStates(this.awareness, others, this);
        this.emit("status", [{ status: "disconnected" }]);
      } else {
        this.wsUnsuccessfulReconnects++;
      }
      if (event.code === CLOSE_NO_RECONNECT) this.shouldConnect = false;
      this.scheduleReconnect();
    };
    ws.onopen = () => {
      if (this.ws !== ws) return;
      this.wsLastMessageReceived = Date.now();
      this.wsconnecting = false;
      this.wsconnected = true;
      this.wsUnsuccessfulReconnects = 0;
      this.emit("status", [{ status: "connected" }]);
      if (this.awareness.getLocalState() !== null) {
        this.send(encodeAwareness(awarenessProtocol.encodeAwarenessUpdate(this.awareness, [this.doc.clientID])));
      }
    };
  }

  private scheduleReconnect(): void {
    if (!this.shouldConnect || this.destroyed) return;
    if (this.reconnectTimer) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = setTimeout(
      () => {
        this.reconnectTimer = null;
        this.openSocket();
      },
      reconnectDelay(this.wsUnsuccessfulReconnects, this.maxBackoffTime),
    );
  }

  disconnect(): void {
    this.shouldConnect = false;
    if (this.reconnectTimer) {
      clearTimeout(this.reconnectTimer);
      this.reconnectTimer = null;
    }
    this.ws?.close();
  }

  connect(): void {
    if (this.destroyed) return;
    this.shouldConnect = true;
    if (!this.wsconnected && this.ws === null) this.openSocket();
  }

  async destroy(): Promise<void> {
    if (this.destroyed) return;
    clearInterval(this.livenessTimer);
    const ws = this.ws;
    this.disconnect();
    this.destroyed = true;
    if (ws && this.wsconnected) {
      await new Promise<void>((resolve) => {
        const timer = setTimeout(done, 1000);
        const onStatus = ({ status }: { status: SocketStatus }) => {
          if (status === "disconnected") done();
        };
        function done() {
          clearTimeout(timer);
          resolve();
        }
        this.on("status", onStatus);
      });
    }
    // A socket that never answered the close handshake is cut loose here.
    if (this.ws) {
      this.ws.onclose = this.ws.onmessage = this.ws.onopen = null;
      // Node's ws reports an aborted handshake as an error event, which would
      // be thrown if no handler were left.
      this.ws.onerror = () => {};
      this.ws = null;
      if (this.wsconnected) {
        this.wsconnected = false;
        this.emit("status", [{ status: "disconnected" }]);
      }
    }
    awarenessProtocol.removeAwarenessStates(this.awareness, [this.doc.clientID], "window unload");
    this.doc.off("update", this.onDocUpdate);
    this.awareness.off("update", this.onAwarenessUpdate);
    this.awareness.destroy();
    super.destroy();
  }
}
