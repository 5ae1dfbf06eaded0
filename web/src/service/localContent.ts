// Writes CRDT state into a document's content database the way the persistence
// adapter reads it back, compacted into one record.
import { IndexeddbPersistence, storeState } from "y-indexeddb";
import * as Y from "yjs";

export async function writeLocalContent(publicID: string, update: Uint8Array): Promise<void> {
  const doc = new Y.Doc();
  const persistence = new IndexeddbPersistence(publicID, doc);
  try {
    await persistence.whenSynced;
    Y.applyUpdate(doc, update);
    await storeState(persistence, true);
  } finally {
    await persistence.destroy();
    doc.destroy();
  }
}
