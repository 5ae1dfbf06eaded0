import { Fragment, Node as PMNode } from "prosemirror-model";
import { updateYFragment } from "y-prosemirror";
import * as Y from "yjs";
import { treeCacheFor } from "../agent/treeCache";
import { docSchema, getDocumentFragment } from "../document";
import { type AgentChange, changesMap, REVIEW_ORIGIN, resolveRange } from "./changes";
import { reviewUndoFor } from "./undo";

export { createReviewUndoManager } from "./undo";

/** Why a reject did not happen. */
export type RejectRefusal =
  /** Someone edited the changed blocks since; overwriting needs the user's word (`force`). */
  | "edited"
  /** The record is gone, already decided, or its blocks cannot be found. */
  | "unavailable";

export interface DecisionOutcome {
  decided: string[];
  refused: { id: string; reason: RejectRefusal }[];
}

export function acceptChanges(ydoc: Y.Doc, ids: string[]): DecisionOutcome {
  const map = changesMap(ydoc);
  const decided: string[] = [];
  const refused: DecisionOutcome["refused"] = [];
  reviewUndoFor(ydoc);
  ydoc.transact(() => {
    for (const id of ids) {
      const change = map.get(id);
      if (!change || change.status !== "pending") refused.push({ id, reason: "unavailable" });
      else {
        map.set(id, { ...change, status: "accepted" });
        decided.push(id);
      }
    }
  }, REVIEW_ORIGIN);
  return { decided, refused };
}

/**
 * Puts back what each change replaced, newest first so a change the agent
 * made on top of an earlier one unwinds in order. Only the change's own
 * blocks are rewritten; everything else (other changes, anyone's typing
 * elsewhere) is left as it is. A change whose blocks differ from what the
 * agent wrote is refused as "edited" unless `force` is set. All of it is one
 * transaction, so one undo takes it back.
 */
export function rejectChanges(ydoc: Y.Doc, ids: string[], options: { force?: boolean } = {}): DecisionOutcome {
  const map = changesMap(ydoc);
  const fragment = getDocumentFragment(ydoc);
  const cache = treeCacheFor(fragment);
  const decided: string[] = [];
  const refused: DecisionOutcome["refused"] = [];
  const changes = ids
    .map((id) => map.get(id) ?? ({ id } as AgentChange))
    .sort((a, b) => (b.time ?? 0) - (a.time ?? 0));
  reviewUndoFor(ydoc);
  ydoc.transact(() => {
    for (const change of changes) {
      const reason = rejectOne(ydoc, fragment, cache, change, !!options.force);
      if (reason) refused.push({ id: change.id, reason });
      else decided.push(change.id);
    }
  }, REVIEW_ORIGIN);
  return { decided, refused };
}

function rejectOne(ydoc: Y.Doc, fragment: Y.XmlFragment, cache: ReturnType<typeof treeCacheFor>, change: AgentChange, force: boolean): RejectRefusal | null {
  if (change.status !== "pending") return "unavailable";
  const range = resolveRange(ydoc, change);
  const current = cache.current();
  if (!range || current.childCount !== fragment.length || range.to > current.childCount) return "unavailable";
  let before: PMNode[];
  try {
    before = change.before.map((json) => PMNode.fromJSON(docSchema, json));
  } catch {
    return "unavailable";
  }
  // A removal is undone by inserting at its place: whatever others added
  // there since stays, so there is nothing to overwrite.
  const to = change.after.length === 0 ? range.from : range.to;
  if (change.after.length > 0 && !force && !rangeMatches(current, range.from, to, change.after)) return "edited";
  const children: PMNode[] = [];
  current.forEach((child, _offset, index) => {
    if (index === range.from) children.push(...before);
    if (index < range.from || index >= to) children.push(child);
  });
  if (range.from === current.childCount) children.push(...before);
  const next = current.type.create(current.attrs, Fragment.fromArray(children));
  try {
    next.check();
  } catch {
    return "unavailable";
  }
  cache.written(next, () => updateYFragment(ydoc, fragment, next, cache.meta));
  changesMap(ydoc).set(change.id, { ...change, status: "rejected" });
  return null;
}

function rangeMatches(doc: PMNode, from: number, to: number, after: Record<string, unknown>[]): boolean {
  if (to - from !== after.length) return false;
  for (let i = 0; i < after.length; i++) {
    let expected: PMNode;
    try {
      expected = PMNode.fromJSON(docSchema, after[i]);
    } catch {
      return false;
    }
    if (!doc.child(from + i).eq(expected)) return false;
  }
  return true;
}
