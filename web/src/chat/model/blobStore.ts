// Large parts of chat messages (attachment bytes, big tool inputs and results)
// live in their own IndexedDB database, referenced by id from the message list.
// A value stays in memory until its write has finished, so a list written a
// moment ago reads back whole even before IndexedDB is done.

export interface ChatBlobStore {
  put(ref: string, value: unknown): Promise<void>;
  get(ref: string): Promise<unknown>;
  delete(refs: string[]): Promise<void>;
}

const CHAT_DATA_DB = "tessel-chat-data";
const STORE = "values";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("IndexedDB request failed"));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("IndexedDB transaction failed"));
    tx.onabort = () => reject(tx.error ?? new Error("IndexedDB transaction aborted"));
  });
}

export function indexedDbBlobStore(factory: () => IDBFactory | undefined = () => globalThis.indexedDB): ChatBlobStore {
  let opening: Promise<IDBDatabase> | null = null;
  const open = (): Promise<IDBDatabase> => {
    if (opening) return opening;
    const idb = factory();
    if (!idb) return Promise.reject(new Error("IndexedDB is not available"));
    const req = idb.open(CHAT_DATA_DB, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    opening = request(req).then((db) => {
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      return db;
    });
    opening.catch(() => (opening = null));
    return opening;
  };
  return {
    async put(ref, value) {
      const tx = (await open()).transaction(STORE, "readwrite");
      tx.objectStore(STORE).put(value, ref);
      await done(tx);
    },
    async get(ref) {
      return request((await open()).transaction(STORE, "readonly").objectStore(STORE).get(ref));
    },
    async delete(refs) {
      if (refs.length === 0) return;
      const tx = (await open()).transaction(STORE, "readwrite");
      for (const ref of refs) tx.objectStore(STORE).delete(ref);
      await done(tx);
    },
  };
}

/** Keeps values in memory until the underlying store has them. */
export class PendingBlobs {
  private readonly pending = new Map<string, unknown>();
  private readonly writes = new Set<Promise<void>>();

  constructor(
    private readonly store: ChatBlobStore,
    private readonly onError: (message: string) => void,
  ) {}

  /** Resolves once the write has ended, whether or not it succeeded (failures are reported). */
  put(ref: string, value: unknown): Promise<void> {
    this.pending.set(ref, value);
    const write = this.store.put(ref, value).then(
      () => {
        this.pending.delete(ref);
      },
      // Kept in memory: this window still shows it, but a restart will not.
      (err: unknown) => this.onError(`Chat attachment or tool data could not be saved: ${err instanceof Error ? err.message : String(err)}`),
    );
    this.writes.add(write);
    void write.finally(() => this.writes.delete(write));
    return write;
  }

  async get(ref: string): Promise<unknown> {
    if (this.pending.has(ref)) return this.pending.get(ref);
    return this.store.get(ref);
  }

  delete(refs: string[]): void {
    for (const ref of refs) this.pending.delete(ref);
    void this.store.delete(refs).catch(() => undefined);
  }

  /** Resolves when every write started so far has ended. */
  async settled(): Promise<void> {
    while (this.writes.size > 0) await Promise.allSettled([...this.writes]);
  }
}
