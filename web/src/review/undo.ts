import type * as Y from "yjs";
import { createReviewUndoManager } from "./decide";

// One review history per shared document, shared by the editor's controls and
// the chat's, so "Undo" takes back the last decision wherever it was made.
const managers = new WeakMap<Y.Doc, Y.UndoManager>();

export function reviewUndoFor(ydoc: Y.Doc): Y.UndoManager {
  let manager = managers.get(ydoc);
  if (!manager) {
    manager = createReviewUndoManager(ydoc);
    managers.set(ydoc, manager);
  }
  return manager;
}
