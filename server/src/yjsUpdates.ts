// Checking and capturing Yjs updates: what the store merges into its live copies.
import * as Y from "yjs";

/** Runs `mutate` in one transaction of `doc`; answers the update it made (empty: no change). */
export function merge(doc: Y.Doc, origin: unknown, mutate: (doc: Y.Doc) => void): Uint8Array {
  const captured: Uint8Array[] = [];
  const capture = (update: Uint8Array) => void captured.push(update);
  doc.on("update", capture);
  try {
    doc.transact(() => mutate(doc), origin);
  } finally {
    doc.off("update", capture);
  }
  if (captured.length === 0) return new Uint8Array();
  return captured.length === 1 ? captured[0]! : Y.mergeUpdates(captured);
}

/**
 * Throws unless `update` decodes whole. Yjs integrates an update's items before it
 * reads the delete set at its end, so a truncated update would change the live
 * document, then throw before anything is stored: the memory copy would run ahead
 * of storage and later edits building on it would be lost at the next restart.
 */
export function checkUpdate(update: Uint8Array): void {
  try {
    Y.decodeUpdate(update);
    // Reading is not integrating: an update must also apply on its own.
    // A fixed guid: a random one costs more than checking a keystroke's update.
    Y.applyUpdate(new Y.Doc({ gc: false, guid: "check" }), update);
  } catch (err) {
    throw new MalformedUpdate((err as Error).message);
  }
}

/** An update that does not decode: the sender's fault, unlike a storage failure. */
export class MalformedUpdate extends Error {
  constructor(reason: string) {
    super(`malformed update: ${reason}`);
  }
}

/** A new document: an empty title followed by one empty paragraph. */
export function seedEmptyDocument(doc: Y.Doc): void {
  const fragment = doc.getXmlFragment("prosemirror");
  if (fragment.length > 0) return;
  fragment.insert(0, [new Y.XmlElement("title"), new Y.XmlElement("paragraph")]);
}
