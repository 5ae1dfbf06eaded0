// Store operations of the local documents database. Each call is its own transaction.
import { STORE_DOCUMENTS, STORE_IMAGES, STORE_SEARCH_CACHE, openLocalDb, withStore } from "./localDb";

export interface LocalDocumentRecord {
  publicID: string;
  title: string;
  emojiIcon: string;
  createdAt: string;
  updatedAt: string;
  editedAt: string;
}

export interface LocalImageRecord {
  id: string;
  documentID: string;
  blob: Blob;
  mimeType: string;
  createdAt: string;
}

export const SEARCH_CACHE_VERSION = 4;

export interface SearchCacheEntry {
  publicID: string;
  /** JSON text {sentences: string[]} */
  textContent: string;
  lastIndexedAt: string;
  cacheVersion: number;
}

export const localDocuments = {
  get(id: string): Promise<LocalDocumentRecord | undefined> {
    return withStore(STORE_DOCUMENTS, "readonly", (s) => s.get(id));
  },
  /**
   * Newest `updatedAt` first; equal times in descending id order, as a
   * backwards walk of the index gives them. One `getAll` on the index, then
   * reversed: WebKit answers every cursor step with a round trip to its
   * storage process, which made a 10,000-document list take seconds.
   */
  async getAllSortedByUpdatedAt(): Promise<LocalDocumentRecord[]> {
    const records = await withStore<LocalDocumentRecord[]>(STORE_DOCUMENTS, "readonly", (s) => s.index("updatedAt").getAll());
    return records.reverse();
  },
  /** Fails when a record with this id already exists. */
  add(record: LocalDocumentRecord): Promise<IDBValidKey> {
    return withStore(STORE_DOCUMENTS, "readwrite", (s) => s.add(record));
  },
  put(record: LocalDocumentRecord): Promise<IDBValidKey> {
    return withStore(STORE_DOCUMENTS, "readwrite", (s) => s.put(record));
  },
  delete(id: string): Promise<undefined> {
    return withStore(STORE_DOCUMENTS, "readwrite", (s) => s.delete(id));
  },
};

/** A stored image whose blob WebKit refused, kept as its bytes instead. */
interface StoredImageBytes extends Omit<LocalImageRecord, "blob"> {
  blob?: Blob;
  bytes?: ArrayBuffer;
}

export const localImages = {
  async get(id: string): Promise<LocalImageRecord | undefined> {
    const stored = (await withStore(STORE_IMAGES, "readonly", (s) => s.get(id))) as StoredImageBytes | undefined;
    if (!stored || stored.blob || !stored.bytes) return stored as LocalImageRecord | undefined;
    const { bytes, ...rest } = stored;
    return { ...rest, blob: new Blob([bytes], { type: stored.mimeType }) };
  },
  async put(record: LocalImageRecord): Promise<IDBValidKey> {
    try {
      return await withStore(STORE_IMAGES, "readwrite", (s) => s.put(record));
    } catch (error) {
      // WebKit cannot put a Blob into IndexedDB in an ephemeral session ("Error
      // preparing Blob/File data to be stored in object store"); its bytes go in.
      const { blob, ...rest } = record;
      const fallback: StoredImageBytes = { ...rest, bytes: await blob.arrayBuffer() };
      try {
        return await withStore(STORE_IMAGES, "readwrite", (s) => s.put(fallback));
      } catch {
        throw error;
      }
    }
  },
  async deleteByDocumentID(documentId: string): Promise<void> {
    const db = await openLocalDb();
    const tx = db.transaction(STORE_IMAGES, "readwrite");
    await new Promise<void>((resolve, reject) => {
      const req = tx.objectStore(STORE_IMAGES).index("documentID").openCursor(IDBKeyRange.only(documentId));
      req.onsuccess = () => {
        const cursor = req.result;
        if (!cursor) return;
        cursor.delete();
        cursor.continue();
      };
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error ?? new Error("Transaction aborted"));
    });
  },
};

export const searchCache = {
  get(id: string): Promise<SearchCacheEntry | undefined> {
    return withStore(STORE_SEARCH_CACHE, "readonly", (s) => s.get(id));
  },
  put(entry: SearchCacheEntry): Promise<IDBValidKey> {
    return withStore(STORE_SEARCH_CACHE, "readwrite", (s) => s.put(entry));
  },
  delete(id: string): Promise<undefined> {
    return withStore(STORE_SEARCH_CACHE, "readwrite", (s) => s.delete(id));
  },
  clearAll(): Promise<undefined> {
    return withStore(STORE_SEARCH_CACHE, "readwrite", (s) => s.clear());
  },
};
