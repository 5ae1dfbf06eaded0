// Moving a document between spaces without losing anything: the source is deleted
// only after a copy that holds every edit, and a delete the service refuses is
// reported, never taken for success.
import * as Y from "yjs";
import { getDocumentFragment } from "../../document/shared/layout";

interface MoveDeps {
  copy(doc: Y.Doc): Promise<string>;
  deleteDocument(publicID: string): Promise<{ status: number }>;
  /** Whether the source's own store (the service, the local database) holds content. */
  sourceHasContent(): Promise<boolean>;
}

const EMPTY_COPY = "The document's content has not loaded, so it was not copied. Please try again.";

/** A copy that would be empty while its source is not: refused before anything is made or deleted. */
export class EmptyCopyError extends Error {
  override name = "EmptyCopyError";
  constructor() {
    super(EMPTY_COPY);
  }
}

/**
 * Refuses to copy a shared document that holds no blocks when the source's
 * store has content: the copy would be empty (the content never loaded, or
 * failed to), and a move would then delete the only full version. A store that
 * cannot be asked counts as holding content.
 */
export async function refuseEmptyCopy(doc: Y.Doc, sourceHasContent: () => Promise<boolean>): Promise<void> {
  if (getDocumentFragment(doc).length > 0) return;
  const hasContent = await sourceHasContent().catch(() => true);
  if (hasContent) throw new EmptyCopyError();
}

export const MOVE_ATTEMPTS = 3;

export class MoveIncompleteError extends Error {
  constructor(
    message: string,
    readonly newId: string | null,
  ) {
    super(message);
  }
}

function sameState(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

/**
 * Copies `doc` and deletes `sourceId`. Edits that arrive while the copy is being
 * made would be missing from it, so such a copy is discarded and made again.
 */
export async function moveDocument(sourceId: string, doc: Y.Doc, deps: MoveDeps): Promise<string> {
  for (let attempt = 1; ; attempt++) {
    await refuseEmptyCopy(doc, deps.sourceHasContent);
    const before = Y.encodeStateVector(doc);
    const newId = await deps.copy(doc);
    if (!sameState(before, Y.encodeStateVector(doc))) {
      const dropped = await deps.deleteDocument(newId).catch(() => ({ status: 0 }));
      if (dropped.status !== 200) console.error("[moveDocument] a stale copy could not be removed:", newId);
      if (attempt < MOVE_ATTEMPTS) continue;
      throw new MoveIncompleteError("The document kept changing while it was being moved.", null);
    }
    const removed = await deps.deleteDocument(sourceId).catch(() => ({ status: 0 }));
    if (removed.status !== 200) {
      throw new MoveIncompleteError("The document was copied, but the original could not be deleted.", newId);
    }
    return newId;
  }
}
