// Keeping the review's shared records in order on every replica: duplicate
// restored copies are tidied as notes of them arrive, and decided records are
// pruned so the record map does not grow with the document's whole history.
import * as Y from "yjs";
import { type AgentChange, byAge, changesMap } from "./changes";
import { restoresMap, settleRestores, UPKEEP_ORIGIN } from "./restores";
import { reviewUndoFor } from "./undo";

/**
 * Decided records kept per document. The newest decisions stay visible on the
 * chat's tool rows and can still be undone; older ones only cost every replica
 * memory and load time. Two hundred is the scale the review is built to show
 * at once (one long agent session), and a record is a few kilobytes at most.
 */
export const KEPT_DECIDED = 200;

/** A rejection the agent has not been told of yet is kept this long, so a session resumed later still hears of it. */
export const UNREPORTED_KEPT_MS = 30 * 24 * 60 * 60 * 1000;

/**
 * Removes decided records beyond the newest `KEPT_DECIDED`. Pending records
 * are never removed, nor rejections not yet reported to the agent (until they
 * are a month old). Every replica reaches the same choice from the same
 * records, and deleting a key twice is harmless, so concurrent prunes agree.
 */
export function pruneDecided(ydoc: Y.Doc, now = Date.now()): number {
  const map = changesMap(ydoc);
  const decided: AgentChange[] = [];
  for (const change of map.values()) if (change.status !== "pending") decided.push(change);
  if (decided.length <= KEPT_DECIDED) return 0;
  decided.sort((a, b) => byAge(b, a));
  const gone = decided
    .slice(KEPT_DECIDED)
    .filter((c) => c.status === "accepted" || c.reported || now - c.time > UNREPORTED_KEPT_MS)
    .map((c) => c.id);
  if (gone.length === 0) return 0;
  const notes = restoresMap(ydoc);
  const dropped = new Set(gone);
  ydoc.transact(() => {
    for (const id of gone) map.delete(id);
    for (const [key, note] of notes.entries()) if (dropped.has(note.change)) notes.delete(key);
  }, UPKEEP_ORIGIN);
  return gone.length;
}

const watched = new WeakSet<Y.Doc>();

/**
 * Starts the review's upkeep for a shared document this page holds (idempotent):
 * the review undo history, a first pass of tidying and pruning, and the tidying
 * of duplicate copies whenever notes of restores arrive.
 */
export function watchReview(ydoc: Y.Doc): void {
  reviewUndoFor(ydoc);
  if (watched.has(ydoc)) return;
  watched.add(ydoc);
  restoresMap(ydoc).observe((event) => {
    if (event.transaction.origin !== UPKEEP_ORIGIN) settleRestores(ydoc);
  });
  settleRestores(ydoc);
  pruneDecided(ydoc);
}
