import { type ContentMatch, Node as PMNode } from "prosemirror-model";
import * as Y from "yjs";
import { docSchema, getDocumentFragment } from "../../document";
import { type AgentChange, byAge, changesMap, relJSON, REVIEW_ORIGIN, resolveRange } from "./changes";
import { noteRestore } from "./restores";
import { pruneDecided, watchReview } from "./upkeep";
import { blockToYElement, topLevelSlice, yElementsToBlocks } from "./yblocks";

export { createReviewUndoManager } from "./undo";

/** Why a reject did not happen. */
type RejectRefusal =
  /** Someone edited the changed blocks since; overwriting needs the user's word (`force`). */
  | "edited"
  /** The record is gone, already decided, or its blocks cannot be found. */
  | "unavailable";

interface DecisionOutcome {
  decided: string[];
  refused: { id: string; reason: RejectRefusal }[];
}

export function acceptChanges(ydoc: Y.Doc, ids: string[]): DecisionOutcome {
  const map = changesMap(ydoc);
  const decided: string[] = [];
  const refused: DecisionOutcome["refused"] = [];
  watchReview(ydoc);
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
  if (decided.length > 0) pruneDecided(ydoc);
  return { decided, refused };
}

/**
 * Puts back what each change replaced, newest first so a change the agent
 * made on top of an earlier one unwinds in order. Only the change's own
 * blocks are rewritten, as a direct edit of those elements; everything else
 * (other changes, anyone's typing elsewhere) is left as it is. A change whose
 * blocks differ from what the agent wrote is refused as "edited" unless
 * `force` is set. All of it is one transaction, so one undo takes it back.
 */
export function rejectChanges(ydoc: Y.Doc, ids: string[], options: { force?: boolean; now?: number } = {}): DecisionOutcome {
  const map = changesMap(ydoc);
  const fragment = getDocumentFragment(ydoc);
  const decided: string[] = [];
  const refused: DecisionOutcome["refused"] = [];
  const changes = ids.map((id) => map.get(id) ?? ({ id } as AgentChange)).sort((a, b) => byAge(b, a));
  const now = options.now ?? Date.now();
  watchReview(ydoc);
  ydoc.transact(() => {
    for (const { id } of changes) {
      // Read afresh: rejecting a newer change may have moved an older one's anchors.
      const change = map.get(id) ?? ({ id } as AgentChange);
      const reason = rejectOne(ydoc, fragment, change, !!options.force, now);
      if (reason) refused.push({ id: change.id, reason });
      else decided.push(change.id);
    }
  }, REVIEW_ORIGIN);
  if (decided.length > 0) pruneDecided(ydoc);
  return { decided, refused };
}

function rejectOne(ydoc: Y.Doc, fragment: Y.XmlFragment, change: AgentChange, force: boolean, now: number): RejectRefusal | null {
  if (change.status !== "pending") return "unavailable";
  const range = resolveRange(ydoc, change);
  if (!range) return "unavailable";
  let before: PMNode[];
  try {
    before = change.before.map((json) => PMNode.fromJSON(docSchema, json));
    before.forEach((n) => n.check());
  } catch {
    return "unavailable";
  }
  // A removal is undone by inserting at its place: whatever others added
  // there since stays, so there is nothing to overwrite.
  const to = change.after.length === 0 ? range.from : range.to;
  const written = topLevelSlice(fragment, range.from, to);
  if (!written) return "unavailable";
  if (change.after.length > 0 && !force && !blocksMatch(written, change.after)) return "edited";
  if (!fitsDocument(fragment, range.from, to, before)) return "unavailable";
  const replaced = stackedAnchors(fragment, written, range.from, to);
  if (to > range.from) fragment.delete(range.from, to - range.from);
  if (before.length > 0) {
    const elements = before.map(blockToYElement);
    fragment.insert(range.from, elements);
    noteRestore(ydoc, change.id, elements, now);
    reanchorStacked(ydoc, fragment, change.id, replaced, range.from, before.length);
  }
  changesMap(ydoc).set(change.id, { ...change, status: "rejected" });
  return null;
}

/**
 * Where anchors of changes stacked under this one lie among the blocks the
 * reject takes away (by item id, as a position in [from, to)): the blocks
 * themselves, and blocks already gone that stood in their place. The latter
 * are what an older change names once a newer one replaced its blocks and
 * that newer change's blocks were put back by an undo (as new items), or what
 * it names under a removal being rejected.
 */
function stackedAnchors(fragment: Y.XmlFragment, written: Y.XmlElement[], from: number, to: number): Map<string, number> {
  const at = new Map<string, number>();
  let count = 0;
  for (let item = fragment._start; item !== null && count <= to; item = item.right) {
    if (item.deleted) {
      if (count >= from) at.set(`${item.id.client}:${item.id.clock}`, count - from);
    } else if (item.countable) count += item.length;
  }
  written.forEach((el, i) => at.set(`${el._item!.id.client}:${el._item!.id.clock}`, i));
  return at;
}

/**
 * A pending change the agent made before, in the blocks this reject takes
 * away, is anchored to those blocks; its anchors move onto the blocks put back
 * in their place, which read as that change left them, so it can still be
 * found and decided.
 */
function reanchorStacked(ydoc: Y.Doc, fragment: Y.XmlFragment, rejected: string, replaced: Map<string, number>, from: number, count: number): void {
  const map = changesMap(ydoc);
  const at = (json: Record<string, unknown>) => {
    const item = (json as { item?: { client: number; clock: number } }).item;
    return item ? replaced.get(`${item.client}:${item.clock}`) : undefined;
  };
  for (const change of map.values()) {
    if (change.id === rejected || change.status !== "pending") continue;
    const start = at(change.start);
    const end = at(change.end);
    if (start === undefined && end === undefined) continue;
    const moved = { ...change };
    if (start !== undefined) moved.start = relJSON(fragment, from + Math.min(start, count - 1), 0);
    if (end !== undefined) moved.end = relJSON(fragment, from + Math.min(end, count - 1) + 1, -1);
    map.set(change.id, moved);
  }
}

function blocksMatch(elements: Y.XmlElement[], after: Record<string, unknown>[]): boolean {
  if (elements.length !== after.length) return false;
  const current = yElementsToBlocks(elements);
  if (!current) return false;
  try {
    return current.every((node, i) => node.eq(PMNode.fromJSON(docSchema, after[i])));
  } catch {
    return false;
  }
}

/** Whether the document's block types still satisfy its schema once [from, to) is replaced by `blocks`. */
function fitsDocument(fragment: Y.XmlFragment, from: number, to: number, blocks: PMNode[]): boolean {
  let match: ContentMatch | null = docSchema.topNodeType.contentMatch;
  const step = (name: string) => {
    const type = docSchema.nodes[name];
    match = type && match ? match.matchType(type) : null;
  };
  let index = 0;
  for (let item = fragment._start; item !== null && match; item = item.right) {
    if (item.deleted || !item.countable) continue;
    if (index === from) blocks.forEach((b) => step(b.type.name));
    if (index < from || index >= to) step(((item.content as Y.ContentType).type as Y.XmlElement).nodeName);
    index += item.length;
  }
  if (index <= from) blocks.forEach((b) => step(b.type.name));
  return !!match && (match as ContentMatch).validEnd;
}
