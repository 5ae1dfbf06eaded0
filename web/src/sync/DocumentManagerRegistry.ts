// At most one manager per document id, shared by reference count between the
// document page and background chat sessions, so the editor and the agent's
// headless edits work on the very same shared document.
import type { DocumentSyncApi } from "./api";
import type { ChannelLike } from "./CrossTabDocSync";
import { DocumentManager, type DocumentManagerConfig } from "./DocumentManager";
import type { SocketFactory } from "./DocumentSocketProvider";
import { documentSocketURL } from "./socketUrl";

/** The standalone editor page edits a scratch document that never syncs. */
export const STANDALONE_EDITOR_ID = "editor-main";

export interface RegistryEnvironment {
  isCurrentSpaceLocal(): boolean;
  isSignedIn(): boolean;
  apiClient: DocumentSyncApi;
  baseURL(): string;
  /** The stored desktop sign-in token, or null. */
  token(): string | null;
  hasLocalRecord(publicID: string): Promise<boolean>;
  createSocket?: SocketFactory;
  createChannel?: (name: string) => ChannelLike;
}

interface AcquireOptions {
  enableWebSocket?: boolean;
}

interface Entry {
  manager: DocumentManager;
  refCount: number;
  initialized: boolean;
  initPromise: Promise<void> | null;
}

export class DocumentManagerRegistry {
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly env: RegistryEnvironment,
    private readonly createManager: (config: DocumentManagerConfig) => DocumentManager = (config) => new DocumentManager(config),
  ) {}

  acquire(publicID: string, options: AcquireOptions = {}): DocumentManager {
    const existing = this.entries.get(publicID);
    if (existing) {
      existing.refCount++;
      return existing.manager;
    }
    const env = this.env;
    const purelyLocal = publicID === "" || publicID === STANDALONE_EDITOR_ID || (env.isCurrentSpaceLocal() && !env.isSignedIn());
    const config: DocumentManagerConfig = {
      publicID,
      enableWebSocket: options.enableWebSocket ?? true,
      hasLocalRecord: (id) => env.hasLocalRecord(id),
      createSocket: env.createSocket,
      createChannel: env.createChannel,
    };
    if (!purelyLocal) {
      config.apiClient = env.apiClient;
      config.websocketURL = documentSocketURL(env.baseURL(), publicID, env.token());
    }
    const manager = this.createManager(config);
    this.entries.set(publicID, { manager, refCount: 1, initialized: false, initPromise: null });
    return manager;
  }

  release(publicID: string): void {
    const entry = this.entries.get(publicID);
    if (!entry) return;
    entry.refCount--;
    if (entry.refCount <= 0) {
      this.entries.delete(publicID);
      void entry.manager.destroy();
    }
  }

  get(publicID: string): DocumentManager | null {
    return this.entries.get(publicID)?.manager ?? null;
  }

  refCount(publicID: string): number {
    return this.entries.get(publicID)?.refCount ?? 0;
  }

  ensureInitialized(publicID: string): Promise<void> {
    const entry = this.entries.get(publicID);
    if (!entry || entry.initialized) return Promise.resolve();
    if (entry.initPromise) return entry.initPromise;
    entry.initPromise = entry.manager.initialize().then(
      () => {
        entry.initialized = true;
      },
      (error: unknown) => {
        entry.initPromise = null;
        throw error;
      },
    );
    return entry.initPromise;
  }

  /** Destroys every manager; used when the provider unmounts. */
  destroyAll(): void {
    for (const entry of this.entries.values()) void entry.manager.destroy();
    this.entries.clear();
  }
}
