// Reads a document's persisted content (the CRDT updates kept per document id) into a
// throw-away shared document and returns its sentences.
import * as Y from "yjs";
import { IndexeddbPersistence } from "y-indexeddb";
import { sentencesOfFragment } from "./treeSentences";

const CONTENT_LOAD_TIMEOUT_MS = 5000;

export async function loadContentSentences(publicID: string, timeoutMs = CONTENT_LOAD_TIMEOUT_MS): Promise<string[]> {
  const doc = new Y.Doc();
  const persistence = new IndexeddbPersistence(publicID, doc);
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.race([
      persistence.whenSynced,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`Timed out after ${timeoutMs} ms loading content of ${publicID}`)), timeoutMs);
      }),
    ]);
    return sentencesOfFragment(doc.getXmlFragment("prosemirror"));
  } finally {
    clearTimeout(timer);
    await persistence.destroy().catch(() => undefined);
    doc.destroy();
  }
}
