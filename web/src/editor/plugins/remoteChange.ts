// The shared-document binding applies every remote update as one replacement of
// the whole document. Dispatched as is, that would drop every decoration and
// move the selection, and would break an input-method composition in progress
// whenever a collaborator types. We narrow it to the span that actually differs.
import type { Node as PMNode } from "prosemirror-model";
import { Selection, type EditorState, type Transaction } from "prosemirror-state";
import { ReplaceStep } from "prosemirror-transform";
import { ySyncPluginKey } from "y-prosemirror";
import { AGENT_TRANSACTION_META } from "../../agent";

/** Meta key carrying the public id of the user whose agent made an edit. */
export const AGENT_USER_META = "lastUserEditPublicID";

export interface AgentEditSource {
  /** True only while the socket applies an agent edit (message type 5). */
  isHandlingMCPTransaction: boolean;
  lastUserEditPublicID: string | null;
}

export function isRemoteChange(tr: Transaction): boolean {
  const meta = tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined;
  return !!meta?.isChangeOrigin;
}

function isWholeReplacement(state: EditorState, tr: Transaction): boolean {
  if (tr.steps.length !== 1) return false;
  const step = tr.steps[0];
  return step instanceof ReplaceStep && step.from === 0 && step.to === state.doc.content.size;
}

function blockOffset(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

/**
 * A transaction turning the state's document into `target` with one small
 * replacement. Blocks added or removed are replaced as whole blocks (so an
 * inserted paragraph is exactly the inserted range); a change inside blocks
 * is narrowed to the differing text.
 */
export function smallestReplacement(state: EditorState, target: PMNode): Transaction {
  const oldDoc = state.doc;
  const n = oldDoc.childCount;
  const m = target.childCount;
  let head = 0;
  while (head < n && head < m && (oldDoc.child(head) === target.child(head) || oldDoc.child(head).eq(target.child(head)))) head++;
  let tail = 0;
  while (
    tail < n - head &&
    tail < m - head &&
    (oldDoc.child(n - 1 - tail) === target.child(m - 1 - tail) || oldDoc.child(n - 1 - tail).eq(target.child(m - 1 - tail)))
  )
    tail++;
  if (head === n && head === m) return state.tr;
  if (n - head - tail !== m - head - tail) {
    const from = blockOffset(oldDoc, head);
    const to = blockOffset(oldDoc, n - tail);
    const newFrom = blockOffset(target, head);
    const newTo = blockOffset(target, m - tail);
    return state.tr.replace(from, to, target.slice(newFrom, newTo));
  }
  const start = oldDoc.content.findDiffStart(target.content);
  if (start == null) return state.tr;
  const end = oldDoc.content.findDiffEnd(target.content)!;
  let endA = end.a;
  let endB = end.b;
  // Repeated content can make the two ends cross the start: clamp both.
  const overlap = start - Math.min(endA, endB);
  if (overlap > 0) {
    endA += overlap;
    endB += overlap;
  }
  const tr = state.tr.replace(start, endA, target.slice(start, endB));
  return tr.doc.eq(target) ? tr : state.tr.replaceWith(0, oldDoc.content.size, target.content);
}

/**
 * Rewrites a whole-document replacement from the binding into the smallest
 * replacement giving the same document, keeping every meta of the original and
 * the selection the binding restored. Marks it as an agent edit when it arrived
 * as one over the socket.
 */
export function narrowRemoteTransaction(state: EditorState, tr: Transaction, agent?: AgentEditSource | null): Transaction {
  if (!isRemoteChange(tr)) return tr;
  let out = tr;
  if (isWholeReplacement(state, tr)) {
    out = smallestReplacement(state, tr.doc);
    const metas = (tr as unknown as { meta: Record<string, unknown> }).meta;
    for (const key of Object.keys(metas)) out.setMeta(key, metas[key]);
    if (tr.selectionSet) {
      try {
        out.setSelection(Selection.fromJSON(out.doc, tr.selection.toJSON()));
      } catch {
        /* the mapped selection stays */
      }
    }
    if (tr.scrolledIntoView) out.scrollIntoView();
  }
  if (agent?.isHandlingMCPTransaction && out.docChanged) {
    out.setMeta(AGENT_TRANSACTION_META, true);
    out.setMeta(AGENT_USER_META, agent.lastUserEditPublicID);
  }
  return out;
}
