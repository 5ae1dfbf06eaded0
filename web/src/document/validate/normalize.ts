import { Fragment, type Node as PMNode } from "prosemirror-model";
import type { EditorState, Transaction } from "prosemirror-state";
import { canJoin } from "prosemirror-transform";
import { findAdjacentLists, findOrphanNestedList, siblingsClash, type ValidationFailure } from "./validateDoc";

const MAX_REPAIR_ROUNDS = 30;

function shouldJoin(a: PMNode | null, b: PMNode | null): boolean {
  return !!a && !!b && siblingsClash(a, b);
}

/** Joins two siblings, then keeps joining the nodes that meet at each new joint while they belong together. */
function deepJoin(a: PMNode, b: PMNode): PMNode {
  const last = a.lastChild;
  const first = b.firstChild;
  let content: Fragment;
  if (last && first && shouldJoin(last, first)) {
    content = a.content
      .cut(0, a.content.size - last.nodeSize)
      .addToEnd(deepJoin(last, first))
      .append(b.content.cut(first.nodeSize));
  } else {
    content = a.content.append(b.content);
  }
  return a.type.create(a.attrs, content, a.marks);
}

function repairAt(tr: Transaction, pos: number): void {
  if (canJoin(tr.doc, pos)) {
    tr.join(pos);
    return;
  }
  const $pos = tr.doc.resolve(pos);
  const before = $pos.nodeBefore;
  const after = $pos.nodeAfter;
  if (!before || !after) return;
  tr.replaceWith(pos - before.nodeSize, pos + after.nodeSize, deepJoin(before, after));
}

/**
 * Removes the first empty title + empty paragraph pair when exactly two
 * title/paragraph pairs exist: what is left of a fresh document after content
 * carrying its own title was put in front of it.
 */
function dropDuplicateEmptyTitle(tr: Transaction): void {
  const pairs: { from: number; to: number; empty: boolean }[] = [];
  let prev: PMNode | null = null;
  let prevPos = 0;
  tr.doc.forEach((child, offset) => {
    if (prev && prev.type.name === "title" && child.type.name === "paragraph") {
      pairs.push({ from: prevPos, to: offset + child.nodeSize, empty: prev.content.size === 0 && child.content.size === 0 });
    }
    prev = child;
    prevPos = offset;
  });
  if (pairs.length !== 2) return;
  const target = pairs.find((p) => p.empty);
  if (target) tr.delete(target.from, target.to);
}

/**
 * The repair steps as a transaction on `state`, so a view can dispatch them.
 * Throws the schema's RangeError when the content check fails.
 */
export function normalizeTransaction(state: EditorState, skipSchemaCheck = false): Transaction {
  const tr = state.tr;
  dropDuplicateEmptyTitle(tr);
  if (!skipSchemaCheck) tr.doc.check();
  let rounds = MAX_REPAIR_ROUNDS;
  const rules: ((doc: PMNode) => ValidationFailure | null)[] = [findAdjacentLists, findOrphanNestedList];
  for (const rule of rules) {
    while (rounds > 0) {
      const failure = rule(tr.doc);
      if (!failure || failure.pos === undefined) break;
      rounds--;
      repairAt(tr, failure.pos);
    }
  }
  return tr;
}

/** A new state with duplicate empty titles dropped and list structure repaired (gives up after 30 rounds). */
export function normalizeDocument(state: EditorState, skipSchemaCheck = false): EditorState {
  return state.apply(normalizeTransaction(state, skipSchemaCheck));
}
