// The document as it was before each agent turn, kept on this machine so the
// user can go back to it. A checkpoint is the shared document's full update,
// deflated; per document only the newest ones are kept, within a count and a
// byte budget.
import { deflateSync, inflateSync } from "fflate";
import { updateYFragment } from "y-prosemirror";
import * as Y from "yjs";
import { treeCacheFor } from "../../agent/treeCache";
import { getDocumentFragment, readDocFromYDoc } from "../../document";
import { changesMap, REVIEW_ORIGIN } from "./changes";
import { reviewUndoFor } from "./undo";

export const MAX_CHECKPOINTS_PER_DOCUMENT = 20;
const MAX_CHECKPOINT_BYTES_PER_DOCUMENT = 16 * 1024 * 1024;

const DB_NAME = "tessel-checkpoints";
const STORE = "checkpoints";

interface Checkpoint {
  documentId: string;
  turnId: string;
  time: number;
  bytes: Uint8Array;
}

function open(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(DB_NAME, 1);
    req.onupgradeneeded = () => {
      const store = req.result.createObjectStore(STORE, { keyPath: ["documentId", "turnId"] });
      store.createIndex("documentId", "documentId");
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("Could not open the checkpoint store"));
  });
}

function done(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = tx.onabort = () => reject(tx.error ?? new Error("Checkpoint store transaction failed"));
  });
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

/** Keeps the document's state before turn `turnId`, then trims the oldest beyond the limits. */
export async function saveCheckpoint(documentId: string, turnId: string, ydoc: Y.Doc, now = Date.now()): Promise<void> {
  const bytes = deflateSync(Y.encodeStateAsUpdate(ydoc));
  const db = await open();
  try {
    const tx = db.transaction(STORE, "readwrite");
    const store = tx.objectStore(STORE);
    store.put({ documentId, turnId, time: now, bytes } satisfies Checkpoint);
    const all = (await request(store.index("documentId").getAll(documentId))) as Checkpoint[];
    all.sort((a, b) => b.time - a.time);
    let total = 0;
    all.forEach((c, i) => {
      total += c.bytes.byteLength;
      // The newest is kept even alone over the budget: it is the one a restore needs most.
      if (i > 0 && (i >= MAX_CHECKPOINTS_PER_DOCUMENT || total > MAX_CHECKPOINT_BYTES_PER_DOCUMENT)) store.delete([c.documentId, c.turnId]);
    });
    await done(tx);
  } finally {
    db.close();
  }
  globalThis.dispatchEvent?.(new CustomEvent(CHECKPOINT_SAVED, { detail: { documentId, turnId } }));
}

/** Event sent on the window once a checkpoint is stored (detail: documentId, turnId). */
export const CHECKPOINT_SAVED = "tessel-checkpoint-saved";

export async function loadCheckpoint(documentId: string, turnId: string): Promise<Checkpoint | null> {
  const db = await open();
  try {
    const found = (await request(db.transaction(STORE).objectStore(STORE).get([documentId, turnId]))) as Checkpoint | undefined;
    return found ?? null;
  } finally {
    db.close();
  }
}

export async function checkpointTurns(documentId: string): Promise<Set<string>> {
  const db = await open();
  try {
    const all = (await request(db.transaction(STORE).objectStore(STORE).index("documentId").getAll(documentId))) as Checkpoint[];
    return new Set(all.map((c) => c.turnId));
  } finally {
    db.close();
  }
}

/**
 * Makes the document read as it did at the checkpoint, as one new edit: only
 * the blocks that differ are rewritten, so collaborators receive an ordinary
 * update and no history is rewritten. Pending agent changes made since are
 * marked rejected, since their text is gone. Undoable with the review undo.
 */
export function restoreCheckpoint(ydoc: Y.Doc, checkpoint: Checkpoint): void {
  const old = new Y.Doc();
  Y.applyUpdate(old, inflateSync(checkpoint.bytes));
  const target = readDocFromYDoc(old);
  const fragment = getDocumentFragment(ydoc);
  const cache = treeCacheFor(fragment);
  const map = changesMap(ydoc);
  reviewUndoFor(ydoc);
  ydoc.transact(() => {
    cache.current();
    cache.written(target, () => updateYFragment(ydoc, fragment, target, cache.meta));
    for (const change of [...map.values()]) {
      if (change.status === "pending" && change.time >= checkpoint.time) map.set(change.id, { ...change, status: "rejected" });
    }
  }, REVIEW_ORIGIN);
}
