import type { Node as PMNode } from "prosemirror-model";
import * as Y from "yjs";
import { generateId, getDocumentFragment } from "../../document";

/** Name of the shared map that holds the agent's change records of a document. */
const AGENT_CHANGES_MAP = "agent-changes";

/** Origin of the transactions that apply accept or reject (the ones review undo tracks). */
export const REVIEW_ORIGIN = "tessel-review";

/** Origin of the transactions that add records; undo of a decision never takes these back. */
export const RECORD_ORIGIN = "tessel-agent-record";

type ChangeStatus = "pending" | "accepted" | "rejected";

/** Who asked for a change: the chat session and the turn (the user's message) it belongs to. */
export interface ChangeProvenance {
  chatSessionId: string;
  turnId: string;
  tool: string;
  /** The tool call's id in the chat, where the chat shows it. */
  toolUseId?: string;
}

/**
 * One tool call that changed the document. The changed range is a run of
 * top-level blocks; `before` holds the blocks it replaced and `after` the
 * blocks it wrote (editor JSON), so a reject can put the old blocks back and
 * first check that nobody has edited the new ones since. The anchors are
 * relative positions in the document's fragment: they follow the blocks
 * through everyone's later edits, across reloads and replicas.
 */
export interface AgentChange extends ChangeProvenance {
  id: string;
  time: number;
  /**
   * One more than the highest in the document when recorded: two changes made
   * in the same millisecond still sort in the order they were made (records
   * from before it have none and count as 0).
   */
  seq?: number;
  status: ChangeStatus;
  start: Record<string, unknown>;
  end: Record<string, unknown>;
  before: Record<string, unknown>[];
  after: Record<string, unknown>[];
  /** Set once the agent has been told of the rejection. */
  reported?: boolean;
}

export function changesMap(ydoc: Y.Doc): Y.Map<AgentChange> {
  return ydoc.getMap<AgentChange>(AGENT_CHANGES_MAP);
}

/** Oldest first: by time, then by the order they were recorded, then by id so every replica agrees. */
export function byAge(a: Partial<AgentChange> & { id: string }, b: Partial<AgentChange> & { id: string }): number {
  return (a.time ?? 0) - (b.time ?? 0) || (a.seq ?? 0) - (b.seq ?? 0) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

/** All records, oldest first. */
export function listChanges(ydoc: Y.Doc): AgentChange[] {
  return [...changesMap(ydoc).values()].sort(byAge);
}

function nextSeq(map: Y.Map<AgentChange>): number {
  let top = 0;
  for (const c of map.values()) if ((c.seq ?? 0) > top) top = c.seq ?? 0;
  return top + 1;
}

export function pendingChanges(ydoc: Y.Doc): AgentChange[] {
  return listChanges(ydoc).filter((c) => c.status === "pending");
}

/** The run of top-level blocks that differs between two trees, or null when they are equal. */
function topLevelDiff(a: PMNode, b: PMNode): { from: number; toA: number; toB: number } | null {
  const na = a.childCount;
  const nb = b.childCount;
  let from = 0;
  while (from < na && from < nb && same(a.child(from), b.child(from))) from++;
  if (from === na && from === nb) return null;
  let toA = na;
  let toB = nb;
  while (toA > from && toB > from && same(a.child(toA - 1), b.child(toB - 1))) {
    toA--;
    toB--;
  }
  return { from, toA, toB };
}

function same(x: PMNode, y: PMNode): boolean {
  return x === y || x.eq(y);
}

export function relJSON(fragment: Y.XmlFragment, index: number, assoc: number): Record<string, unknown> {
  return Y.relativePositionToJSON(Y.createRelativePositionFromTypeIndex(fragment, index, assoc)) as Record<string, unknown>;
}

/**
 * `relJSON` for several places at once, found in one walk of the fragment's
 * items (each `relJSON` walks from the first block, tombstones included).
 */
export function relJSONs(fragment: Y.XmlFragment, places: readonly { index: number; assoc: number }[]): Record<string, unknown>[] {
  // The fragment's own part of every position (its root name or its id).
  const { item: _none, assoc: _assoc, ...owner } = relJSON(fragment, 0, -1);
  const out: (Record<string, unknown> | undefined)[] = places.map(({ index, assoc }) => (assoc < 0 && index === 0 ? relJSON(fragment, 0, assoc) : undefined));
  // A left-leaning place names the block before it.
  const wanted = places.map(({ index, assoc }) => (assoc < 0 ? index - 1 : index));
  let left = out.filter((x) => x === undefined).length;
  let count = 0;
  for (let item = fragment._start; item !== null && left > 0; item = item.right) {
    if (!item.deleted && item.countable) {
      for (let k = 0; k < places.length; k++) {
        if (out[k] === undefined && wanted[k] < count + item.length) {
          out[k] = { ...owner, item: { client: item.id.client, clock: item.id.clock + wanted[k] - count }, assoc: places[k].assoc };
          left--;
        }
      }
      count += item.length;
    }
  }
  // Places past the last block: the library's own answer.
  return out.map((x, k) => x ?? relJSON(fragment, places[k].index, places[k].assoc));
}

/**
 * Records the change between `before` and `after`, which the shared document
 * already holds (the fragment's top-level children are `after`'s children).
 * Returns the record, or null when the tree did not change.
 */
export function recordAgentChange(ydoc: Y.Doc, before: PMNode, after: PMNode, provenance: ChangeProvenance, now = Date.now()): AgentChange | null {
  const diff = topLevelDiff(before, after);
  if (!diff) return null;
  const fragment = getDocumentFragment(ydoc);
  const inserted = diff.toB > diff.from;
  // Written blocks are anchored to themselves (first block, and the end of
  // the last), so blocks others add beside them never join the range. A pure
  // removal has no blocks left; it is anchored between its neighbours.
  const [start, end] = relJSONs(
    fragment,
    inserted
      ? [
          { index: diff.from, assoc: 0 },
          { index: diff.toB, assoc: -1 },
        ]
      : [
          { index: diff.from, assoc: -1 },
          { index: diff.from, assoc: 0 },
        ],
  );
  const change: AgentChange = {
    ...provenance,
    id: generateId(),
    time: now,
    seq: nextSeq(changesMap(ydoc)),
    status: "pending",
    start,
    end,
    before: childrenJSON(before, diff.from, diff.toA),
    after: childrenJSON(after, diff.from, diff.toB),
  };
  ydoc.transact(() => changesMap(ydoc).set(change.id, change), RECORD_ORIGIN);
  return change;
}

function childrenJSON(node: PMNode, from: number, to: number): Record<string, unknown>[] {
  const out: Record<string, unknown>[] = [];
  for (let i = from; i < to; i++) out.push(node.child(i).toJSON() as Record<string, unknown>);
  return out;
}

/** Where a record's range lies in the fragment now, as top-level indices; null when it cannot be found. */
export function resolveRange(ydoc: Y.Doc, change: AgentChange, index?: TopLevelIndex): { from: number; to: number } | null {
  const fragment = getDocumentFragment(ydoc);
  const start = resolveAnchor(ydoc, fragment, change.start, index);
  const end = resolveAnchor(ydoc, fragment, change.end, index);
  if (start === null || end === null) return null;
  return { from: start, to: Math.max(start, end) };
}

/**
 * Positions of the fragment's top-level items by id, taken in one pass, so
 * resolving many anchors costs one walk instead of one walk each (Yjs counts
 * an anchor's index by walking left from its item).
 */
type TopLevelIndex = Map<string, { before: number; deleted: boolean }>;

export function topLevelIndex(fragment: Y.XmlFragment): TopLevelIndex {
  const index: TopLevelIndex = new Map();
  let count = 0;
  for (let item = fragment._start; item !== null; item = item.right) {
    index.set(`${item.id.client}:${item.id.clock}`, { before: count, deleted: item.deleted });
    if (!item.deleted && item.countable) count += item.length;
  }
  return index;
}

function resolveAnchor(ydoc: Y.Doc, fragment: Y.XmlFragment, json: Record<string, unknown>, index?: TopLevelIndex): number | null {
  const rel = Y.createRelativePositionFromJSON(json);
  const found = index && rel.item ? index.get(`${rel.item.client}:${rel.item.clock}`) : undefined;
  // Live items resolve from the index; deleted ones (which Yjs may follow to
  // a redone copy) and type-level anchors take the general road.
  if (found && !found.deleted) return found.before + (rel.assoc >= 0 ? 0 : 1);
  const abs = Y.createAbsolutePositionFromRelativePosition(rel, ydoc);
  if (!abs || abs.type !== fragment) return null;
  return abs.index;
}
