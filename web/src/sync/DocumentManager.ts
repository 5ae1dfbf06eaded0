// Owns the shared document of one open document: loads it from the browser
// database or the service, keeps it persisted, reconciles it with the service
// over HTTP and then follows it over the websocket (or, for a local document,
// across windows).
import { ObservableV2 } from "lib0/observable";
import { IndexeddbPersistence } from "y-indexeddb";
import * as Y from "yjs";
import type { DocumentSyncApi } from "./api";
import { fromBase64, toBase64 } from "../util/base64";
import { type ChannelLike, CrossTabDocSync } from "./CrossTabDocSync";
import { DocumentSocketProvider, type SocketFactory } from "./DocumentSocketProvider";
import { hasLocalContent } from "./localContent";
import { encodeInitialStateVector, encodeSyncUpdate } from "./messages";

type ConnectionStatus = "disconnected" | "connecting" | "connected" | "error";

interface DocumentManagerState {
  ydoc: Y.Doc;
  isLoading: boolean;
  error: Error | null;
  connectionStatus: ConnectionStatus;
  is400Error: boolean;
  isLocalDocument: boolean;
}

export interface DocumentManagerConfig {
  publicID: string;
  enableWebSocket: boolean;
  apiClient?: DocumentSyncApi;
  websocketURL?: string;
  /** Whether the local documents store has a record for the id. */
  hasLocalRecord?: (publicID: string) => Promise<boolean>;
  createSocket?: SocketFactory;
  createChannel?: (name: string) => ChannelLike;
}

type Events = {
  "state-change": (changes: Partial<DocumentManagerState>) => void;
  "connection-status": (status: ConnectionStatus) => void;
  "document-loaded": () => void;
  "sync-complete": () => void;
  "error": (error: Error) => void;
};

const PROSEMIRROR_FRAGMENT = "prosemirror";
const SERVER_EXCHANGE_ORIGIN = "server-exchange";

function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(String(error));
}

export class DocumentManager extends ObservableV2<Events> {
  readonly config: DocumentManagerConfig;
  readonly ydoc = new Y.Doc();
  stateVector: Uint8Array | null = null;
  indexedDBProvider: IndexeddbPersistence | null = null;
  wsProvider: DocumentSocketProvider | null = null;
  localSyncProvider: CrossTabDocSync | null = null;
  skipValidation = false;
  hasBeenConnectedToServerBefore = false;
  destroyed = false;
  private state: DocumentManagerState;
  private isLocalDocumentAnswer: Promise<boolean> | null = null;

  constructor(config: DocumentManagerConfig) {
    super();
    this.config = config;
    this.state = {
      ydoc: this.ydoc,
      isLoading: true,
      error: null,
      connectionStatus: "disconnected",
      is400Error: false,
      isLocalDocument: false,
    };
  }

  getYDoc(): Y.Doc {
    return this.ydoc;
  }
  getConnectionStatus(): ConnectionStatus {
    return this.state.connectionStatus;
  }
  isReady(): boolean {
    return !this.state.isLoading && this.state.error === null;
  }
  getState(): DocumentManagerState {
    return { ...this.state };
  }
  getWebSocketProvider(): DocumentSocketProvider | null {
    return this.wsProvider;
  }
  is400Error(): boolean {
    return this.state.is400Error;
  }

  getIsLocalDocument(): Promise<boolean> {
    if (!this.isLocalDocumentAnswer) {
      const { apiClient, hasLocalRecord, publicID } = this.config;
      this.isLocalDocumentAnswer = !apiClient ? Promise.resolve(true) : (hasLocalRecord?.(publicID) ?? Promise.resolve(false)).catch(() => false);
    }
    return this.isLocalDocumentAnswer;
  }

  private setState(changes: Partial<DocumentManagerState>): void {
    if (this.destroyed) return;
    this.state = { ...this.state, ...changes };
    this.emit("state-change", [changes]);
    if (changes.connectionStatus !== undefined) this.emit("connection-status", [changes.connectionStatus]);
  }

  private handleError(error: unknown): void {
    const failure = asError(error);
    console.error(`[DocumentManager] ${this.config.publicID}: ${failure.message}`);
    this.setState({ error: failure, isLoading: false });
    if (!this.destroyed) this.emit("error", [failure]);
  }

  async initialize(): Promise<void> {
    try {
      await this.loadDocument();
      if (this.destroyed) return;
      const { enableWebSocket, apiClient, websocketURL, publicID } = this.config;
      if (await this.getIsLocalDocument()) {
        this.localSyncProvider = new CrossTabDocSync(publicID, this.ydoc, this.config.createChannel);
      } else if (enableWebSocket && apiClient && websocketURL) {
        await this.syncWithServer();
        if (this.destroyed) return;
        this.connectWebSocket();
      }
    } catch (error) {
      this.handleError(error);
    }
  }

  private async attachPersistence(): Promise<void> {
    if (this.indexedDBProvider || this.destroyed) return;
    // The adapter opens the database inside a promise it never guards: without
    // a browser database (a private window, a test page) or when the open fails,
    // its own chain rejects unhandled and its "synced" never comes. Refuse
    // before constructing it, and wait on the open as well so a failed open
    // surfaces as this document's error instead of loading forever.
    if (typeof (globalThis as { indexedDB?: unknown }).indexedDB === "undefined") {
      throw new Error("Browser storage is unavailable");
    }
    const persistence = new IndexeddbPersistence(this.config.publicID, this.ydoc);
    this.indexedDBProvider = persistence;
    await Promise.all([persistence._db, persistence.whenSynced]);
  }

  async loadDocument(): Promise<void> {
    this.setState({ isLoading: true });
    const { publicID, enableWebSocket, apiClient } = this.config;
    const localContent = await hasLocalContent(publicID);
    const isLocal = await this.getIsLocalDocument();
    if (isLocal) {
      await this.attachPersistence();
      // A brand-new local document stays empty until the editor fills it.
      if (!localContent) this.skipValidation = true;
    } else {
      let fetched = false;
      if (!localContent && enableWebSocket && apiClient) fetched = await this.fetchContent();
      if (localContent || fetched || !enableWebSocket) await this.attachPersistence();
    }
    if (this.destroyed) return;
    if ((enableWebSocket || localContent) && !this.skipValidation) {
      if (this.ydoc.getXmlFragment(PROSEMIRROR_FRAGMENT).length === 0) throw new Error("Document is empty");
    }
    this.setState({ isLoading: false, isLocalDocument: isLocal });
    this.emit("document-loaded", []);
  }

  private async fetchContent(): Promise<boolean> {
    const answer = await this.config.apiClient!.getDocumentCurrentContent(this.config.publicID);
    if (answer.status === 200) {
      const content = fromBase64(answer.data?.contentAsBase64 ?? "");
      if (content.length > 0) Y.applyUpdate(this.ydoc, content, SERVER_EXCHANGE_ORIGIN);
      return true;
    }
    if (answer.status === 401) {
      this.skipValidation = true;
      return false;
    }
    if (answer.status >= 400 && answer.status <= 499) {
      this.setState({ is400Error: true });
      throw new Error(`Document not found: ${answer.status}`);
    }
    throw new Error(`Failed to fetch document: ${answer.status}`);
  }

  async syncWithServer(): Promise<void> {
    const api = this.config.apiClient;
    if (!api) return;
    try {
      const { publicID } = this.config;
      const remote = await api.getDocumentCurrentStateVector(publicID);
      if (remote.status === 401) return;
      if (remote.status !== 200) throw new Error(`Failed to fetch state vector: ${remote.status}`);
      const serverVector = fromBase64(remote.data?.stateVectorAsBase64 ?? "");
      const update = serverVector.length > 0 ? Y.encodeStateAsUpdate(this.ydoc, serverVector) : Y.encodeStateAsUpdate(this.ydoc);
      const answer = await api.postDocumentStateUpdate(publicID, {
        stateVectorAsBase64: toBase64(Y.encodeStateVector(this.ydoc)),
        updateAsBase64: toBase64(update),
      });
      if (answer.status === 401) return;
      if (answer.status !== 200) throw new Error(`Failed to apply update: ${answer.status}`);
      if (this.destroyed) return;
      const missing = fromBase64(answer.data?.updateAsBase64 ?? "");
      if (missing.length > 0) Y.applyUpdate(this.ydoc, missing, SERVER_EXCHANGE_ORIGIN);
      this.stateVector = fromBase64(answer.data?.stateVectorAsBase64 ?? "");
      this.emit("sync-complete", []);
    } catch (error) {
      throw new Error(`State synchronization failed: ${asError(error).message}`);
    }
  }

  connectWebSocket(): void {
    if (this.wsProvider || this.destroyed) return;
    this.setState({ connectionStatus: "connecting" });
    try {
      this.wsProvider = new DocumentSocketProvider(this.config.websocketURL!, this.ydoc, {
        createSocket: this.config.createSocket,
      });
    } catch (error) {
      this.setState({ connectionStatus: "error" });
      throw error;
    }
    const provider = this.wsProvider;
    provider.on("status", ({ status }) => {
      if (status === "connected") {
        this.setState({ connectionStatus: "connected" });
        this.catchUpWithServer(provider);
        this.hasBeenConnectedToServerBefore = true;
      } else if (status === "disconnected") {
        this.setState({ connectionStatus: "disconnected" });
      }
    });
    provider.on("connection-close", () => this.setState({ connectionStatus: "disconnected" }));
    provider.on("connection-error", () => {
      if (this.hasBeenConnectedToServerBefore) return;
      this.setState({ connectionStatus: "error" });
      this.handleError(new Error("WebSocket connection error"));
    });
  }

  /**
   * Runs on every connection. The provider only forwards changes made while its
   * socket is open, so anything typed before the first open, while offline, or
   * sent into a socket that died before the service read it would otherwise
   * never leave this window. We resend what the service may lack relative to
   * the last vector it told us (a CRDT update is idempotent, so overlap is
   * harmless), then ask it for what we lack with the type 4 message.
   */
  private catchUpWithServer(provider: DocumentSocketProvider): void {
    const known = this.stateVector && this.stateVector.length > 0 ? this.stateVector : null;
    const pending = known ? Y.encodeStateAsUpdate(this.ydoc, known) : Y.encodeStateAsUpdate(this.ydoc);
    if (pending.length > 2) provider.sendMessage(encodeSyncUpdate(pending));
    if (known) provider.sendMessage(encodeInitialStateVector(known));
  }

  async destroy(): Promise<void> {
    if (this.destroyed) return;
    this.destroyed = true;
    this.localSyncProvider?.destroy();
    const socket = this.wsProvider;
    const persistence = this.indexedDBProvider;
    socket?.disconnect();
    const closing = socket?.destroy();
    // A database that never opened has nothing to close; its failure was
    // already reported by initialize.
    const detaching = persistence?.destroy().catch(() => undefined);
    this.ydoc.destroy();
    super.destroy();
    await Promise.all([closing, detaching]);
  }
}
