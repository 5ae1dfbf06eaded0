// Keeps the exported bytes of the in-memory search database in IndexedDB, for
// platforms without the file pool. A separate database so the image (megabytes)
// never shares transactions with the document records.
import type { ImageStore } from "./searchWorkerCore";

const DB_NAME = "tessel-search-image";
const STORE = "images";
const KEY = "search-index";

function open(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function run<T>(mode: IDBTransactionMode, body: (s: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  return open().then(
    (db) =>
      new Promise<T>((resolve, reject) => {
        const tx = db.transaction(STORE, mode);
        const req = body(tx.objectStore(STORE));
        tx.oncomplete = () => {
          db.close();
          resolve(req.result);
        };
        tx.onerror = () => {
          db.close();
          reject(tx.error);
        };
      }),
  );
}

export const indexedDbImageStore: ImageStore = {
  async load() {
    const v = (await run("readonly", (s) => s.get(KEY))) as { bytes?: Uint8Array } | undefined;
    return v?.bytes ?? null;
  },
  async save(bytes) {
    await run("readwrite", (s) => s.put({ bytes, savedAt: new Date().toISOString() }, KEY));
  },
};
