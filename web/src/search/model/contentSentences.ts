// Reads a document's persisted content (the CRDT updates kept per document id, in the
// layout y-indexeddb writes) into a throw-away shared document and returns its
// sentences. Runs in the search worker: decoding a long document takes hundreds of
// milliseconds, which on the page's thread would stall typing after every edit.
import * as Y from "yjs";
import { errorMessage, type WorkerMessage } from "./workerProtocol";
import { sentencesOfFragment } from "./treeSentences";

const CONTENT_LOAD_TIMEOUT_MS = 5000;
const UPDATES_STORE = "updates";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("IndexedDB request failed"));
  });
}

function openContent(publicID: string): Promise<IDBDatabase> {
  const req = indexedDB.open(publicID);
  // A document never written gets the stores y-indexeddb would create, so the editor
  // opening it later finds the layout it expects (an empty database would lack them).
  req.onupgradeneeded = () => {
    req.result.createObjectStore(UPDATES_STORE, { autoIncrement: true });
    req.result.createObjectStore("custom");
  };
  return request(req);
}

/** Only reads: unlike y-indexeddb's loader, nothing is written back into the document's database. */
async function storedUpdates(publicID: string): Promise<Uint8Array[]> {
  const db = await openContent(publicID);
  try {
    return await request(db.transaction(UPDATES_STORE, "readonly").objectStore(UPDATES_STORE).getAll() as IDBRequest<Uint8Array[]>);
  } finally {
    db.close();
  }
}

export async function loadContentSentences(publicID: string, timeoutMs = CONTENT_LOAD_TIMEOUT_MS): Promise<string[]> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const updates = await Promise.race([
    storedUpdates(publicID),
    new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`Timed out after ${timeoutMs} ms loading content of ${publicID}`)), timeoutMs);
    }),
  ]).finally(() => clearTimeout(timer));
  const doc = new Y.Doc();
  try {
    Y.transact(doc, () => {
      for (const update of updates) Y.applyUpdate(doc, update);
    });
    return sentencesOfFragment(doc.getXmlFragment("prosemirror"));
  } finally {
    doc.destroy();
  }
}

export function isContentRequest(message: unknown): message is { id: number; type: "contentSentences"; publicID: string } {
  const m = message as { id?: unknown; type?: unknown; publicID?: unknown } | null;
  return !!m && typeof m === "object" && m.type === "contentSentences" && typeof m.id === "number" && typeof m.publicID === "string";
}

/** Answers a content request apart from the SQLite queue: reading waits on IndexedDB, not on the index. */
export async function answerContentRequest(
  req: { id: number; publicID: string },
  post: (m: WorkerMessage) => void,
  load: (publicID: string) => Promise<string[]> = loadContentSentences,
): Promise<void> {
  try {
    post({ id: req.id, result: { resultRows: await load(req.publicID) } });
  } catch (err) {
    post({ id: req.id, error: errorMessage(err) });
  }
}
