// Reading and removing comment marks in a document tree.
import type { Mark, Node as PMNode } from "prosemirror-model";
import type { Transaction } from "prosemirror-state";

function commentIdOf(mark: Mark): string | null {
  return mark.type.name === "comment" ? ((mark.attrs.commentId as string | null) ?? null) : null;
}

/**
 * The comment ids of the document in order of first appearance, each once,
 * and (for `highlighted`) the ranges of every text run carrying that id.
 */
export function scanCommentMarks(doc: PMNode, highlighted: string | null): { ids: string[]; ranges: { from: number; to: number }[] } {
  const seen = new Set<string>();
  const ids: string[] = [];
  const ranges: { from: number; to: number }[] = [];
  doc.descendants((node, pos) => {
    if (node.marks.length === 0) return true;
    for (const mark of node.marks) {
      const id = commentIdOf(mark);
      if (!id) continue;
      if (!node.isText) throw new Error("Comment mark found on non-text node");
      if (!seen.has(id)) {
        seen.add(id);
        ids.push(id);
      }
      if (id === highlighted) ranges.push({ from: pos, to: pos + node.nodeSize });
    }
    return true;
  });
  return { ids, ranges };
}

/** Removes the comment mark of `commentId` from every text run that carries it. */
export function removeCommentMark(tr: Transaction, commentId: string): Transaction {
  const type = tr.doc.type.schema.marks.comment;
  if (!type) return tr;
  // Collect first: a copy of the text may carry the same id in several places.
  const runs: { from: number; to: number; mark: Mark }[] = [];
  tr.doc.descendants((node, pos) => {
    for (const mark of node.marks) {
      if (commentIdOf(mark) === commentId) runs.push({ from: pos, to: pos + node.nodeSize, mark });
    }
    return true;
  });
  for (const run of runs) tr.removeMark(run.from, run.to, run.mark);
  return tr;
}

/** The id of the innermost comment mark element around a DOM target inside `root`. */
export function commentIdAtTarget(target: EventTarget | null, root: HTMLElement): string | null {
  let el = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  while (el && el !== root) {
    if (el.classList.contains("comment-mark")) {
      const id = el.getAttribute("data-comment-id");
      if (id) return id;
    }
    el = el.parentElement;
  }
  return null;
}
