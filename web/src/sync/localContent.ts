// Whether the browser database of a document already holds content. We read
// the persistence adapter's "updates" store directly instead of attaching the
// adapter, because attaching creates the database as a side effect.

const UPDATES_STORE = "updates";
const EMPTY_UPDATE_BYTES = 2;

function idb(): IDBFactory | undefined {
  return (globalThis as { indexedDB?: IDBFactory }).indexedDB;
}

export async function hasLocalContent(documentId: string): Promise<boolean> {
  try {
    const factory = idb();
    if (!factory || !documentId) return false;
    const databases = await factory.databases();
    if (!databases.some((d) => d.name === documentId)) return false;
    const db = await new Promise<IDBDatabase | null>((resolve, reject) => {
      const request = factory.open(documentId);
      // The database vanished between the listing and the open: do not leave
      // an empty one behind.
      request.onupgradeneeded = () => request.transaction?.abort();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => reject(new Error("blocked"));
    });
    if (!db) return false;
    try {
      if (!db.objectStoreNames.contains(UPDATES_STORE)) return false;
      return await new Promise<boolean>((resolve, reject) => {
        const request = db.transaction(UPDATES_STORE, "readonly").objectStore(UPDATES_STORE).openCursor();
        request.onsuccess = () => {
          const cursor = request.result;
          if (!cursor) return resolve(false);
          // The adapter writes the state of the still-empty document when it
          // first opens a database (two bytes: no structs, no deletions). That
          // record alone is not content, or a document opened once and left
          // untouched would later fail as empty.
          const value = cursor.value as Uint8Array;
          if (value && value.byteLength > EMPTY_UPDATE_BYTES) return resolve(true);
          cursor.continue();
        };
        request.onerror = () => reject(request.error);
      });
    } finally {
      db.close();
    }
  } catch {
    return false;
  }
}
