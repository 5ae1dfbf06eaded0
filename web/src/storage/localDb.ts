// The per-window handle on the "tessel-local" database. Opened once and reused:
// every store operation runs in its own transaction on this connection.

export const LOCAL_DB_NAME = "tessel-local";
const LOCAL_DB_VERSION = 4;

export const STORE_DOCUMENTS = "documents";
export const STORE_IMAGES = "images";
const STORE_SETTINGS = "settings";
export const STORE_SEARCH_CACHE = "search_cache";
const OBSOLETE_STORES = ["sqlite_db"];

let opening: Promise<IDBDatabase> | null = null;

function upgrade(db: IDBDatabase): void {
  for (const name of OBSOLETE_STORES) {
    if (db.objectStoreNames.contains(name)) db.deleteObjectStore(name);
  }
  if (!db.objectStoreNames.contains(STORE_DOCUMENTS)) {
    const s = db.createObjectStore(STORE_DOCUMENTS, { keyPath: "publicID" });
    s.createIndex("updatedAt", "updatedAt", { unique: false });
  }
  if (!db.objectStoreNames.contains(STORE_IMAGES)) {
    const s = db.createObjectStore(STORE_IMAGES, { keyPath: "id" });
    s.createIndex("documentID", "documentID", { unique: false });
  }
  if (!db.objectStoreNames.contains(STORE_SETTINGS)) db.createObjectStore(STORE_SETTINGS, { keyPath: "key" });
  if (!db.objectStoreNames.contains(STORE_SEARCH_CACHE)) {
    db.createObjectStore(STORE_SEARCH_CACHE, { keyPath: "publicID" });
  }
}

export function openLocalDb(): Promise<IDBDatabase> {
  if (opening) return opening;
  opening = new Promise<IDBDatabase>((resolve, reject) => {
    const req = indexedDB.open(LOCAL_DB_NAME, LOCAL_DB_VERSION);
    req.onupgradeneeded = () => upgrade(req.result);
    req.onsuccess = () => {
      const db = req.result;
      // Another window upgrading the schema must not be blocked by us.
      db.onversionchange = () => {
        db.close();
        opening = null;
      };
      resolve(db);
    };
    req.onerror = () => reject(req.error ?? new Error(`Failed to open ${LOCAL_DB_NAME}`));
    req.onblocked = () => reject(new Error(`Opening ${LOCAL_DB_NAME} is blocked by another window`));
  });
  opening.catch(() => {
    opening = null;
  });
  return opening;
}

/** Closes the shared connection (tests, and before deleting the database). */
export async function closeLocalDb(): Promise<void> {
  const p = opening;
  opening = null;
  if (p) (await p.catch(() => null))?.close();
}

function requestToPromise<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function transactionDone(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error ?? new Error("Transaction aborted"));
  });
}

/** Runs `body` in one transaction on one store and resolves once it has committed. */
export async function withStore<T>(
  storeName: string,
  mode: IDBTransactionMode,
  body: (store: IDBObjectStore) => IDBRequest<T> | Promise<T> | void,
): Promise<T> {
  const db = await openLocalDb();
  const tx = db.transaction(storeName, mode);
  const done = transactionDone(tx);
  // A failed request also aborts the transaction; its own error is the one reported.
  done.catch(() => undefined);
  const out = body(tx.objectStore(storeName));
  let value: T | undefined;
  if (out instanceof IDBRequest) value = await requestToPromise(out);
  else if (out) value = await out;
  await done;
  return value as T;
}

/** Deletes a whole IndexedDB database, e.g. a document's content database. */
export function deleteDatabase(name: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.deleteDatabase(name);
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error);
    // Blocked means another connection is still open; the delete completes once it closes.
    req.onblocked = () => resolve();
  });
}
