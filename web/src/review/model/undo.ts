import * as Y from "yjs";
import { getDocumentFragment } from "../../document";
import { changesMap, REVIEW_ORIGIN } from "./changes";
import { restoresMap } from "./restores";

/**
 * Undo for accept, reject and restore only: it tracks the review's own
 * transactions, so undoing a reject never takes back anyone's typing or
 * another change.
 */
export function createReviewUndoManager(ydoc: Y.Doc): Y.UndoManager {
  return new Y.UndoManager([getDocumentFragment(ydoc), changesMap(ydoc), restoresMap(ydoc)], {
    trackedOrigins: new Set([REVIEW_ORIGIN]),
    captureTimeout: 0,
  });
}

// One review history per shared document, shared by the editor's controls and
// the chat's, so "Undo" takes back the last decision wherever it was made.
// Every decision creates it first, so it never misses one.
const managers = new WeakMap<Y.Doc, Y.UndoManager>();

export function reviewUndoFor(ydoc: Y.Doc): Y.UndoManager {
  let manager = managers.get(ydoc);
  if (!manager) {
    manager = createReviewUndoManager(ydoc);
    managers.set(ydoc, manager);
  }
  return manager;
}
