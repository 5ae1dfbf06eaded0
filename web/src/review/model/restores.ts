// Two people may reject the same change before either hears of the other. Both
// remove the agent's blocks (the same deletions, harmless twice) and both put
// the old blocks back, so once their edits meet the old text stands twice.
// Each reject therefore notes which blocks it put back, under the rejecting
// replica's client id. When a change has more than one such copy, the copy of
// the lowest client id is the one kept; every other copy is removed by its own
// replica, and only while it still reads exactly as the old blocks. A copy
// someone has edited is kept (no words are ever lost), and since nobody ever
// removes the lowest copy, one copy always survives whatever order the edits
// arrive in. Leaving the removal to the copy's own replica means its user's
// typing in it is never raced by a removal from elsewhere. A copy whose
// replica closed the document before hearing of the other copy is tidied by
// any replica once its note is older than `ORPHAN_AFTER_MS`.
import { Node as PMNode } from "prosemirror-model";
import * as Y from "yjs";
import { docSchema, getDocumentFragment } from "../../document";
import { type AgentChange, changesMap } from "./changes";
import { yElementsToBlocks } from "./yblocks";

/** Name of the shared map of the blocks each reject put back, keyed `${changeId}:${clientID}`. */
const RESTORES_MAP = "agent-change-restores";

/** Origin of review upkeep (duplicate copies, pruning): never taken back by review undo. */
export const UPKEEP_ORIGIN = "tessel-review-upkeep";

export const ORPHAN_AFTER_MS = 10 * 60 * 1000;

interface RestoreNote {
  change: string;
  client: number;
  time: number;
  /** Ids (client, clock) of the top-level elements the reject inserted, in order. */
  items: [number, number][];
}

export function restoresMap(ydoc: Y.Doc): Y.Map<RestoreNote> {
  return ydoc.getMap<RestoreNote>(RESTORES_MAP);
}

/** Notes, inside the reject's transaction, the elements it inserted for `changeId`. */
export function noteRestore(ydoc: Y.Doc, changeId: string, elements: Y.XmlElement[], now: number): void {
  const items = elements.map((el) => [el._item!.id.client, el._item!.id.clock] as [number, number]);
  restoresMap(ydoc).set(`${changeId}:${ydoc.clientID}`, { change: changeId, client: ydoc.clientID, time: now, items });
}

/** The live elements of a copy, or null when any of them is gone or moved out of the document. */
function copyElements(ydoc: Y.Doc, fragment: Y.XmlFragment, note: RestoreNote): Y.XmlElement[] | null {
  const out: Y.XmlElement[] = [];
  for (const [client, clock] of note.items) {
    if (Y.getState(ydoc.store, client) <= clock) return null;
    const item = Y.getItem(ydoc.store, Y.createID(client, clock));
    if (!(item instanceof Y.Item) || item.deleted || item.parent !== fragment) return null;
    const type = (item.content as Y.ContentType).type;
    if (!(type instanceof Y.XmlElement)) return null;
    out.push(type);
  }
  return out;
}

function readsAsBefore(elements: Y.XmlElement[], change: AgentChange): boolean {
  if (elements.length !== change.before.length) return false;
  const blocks = yElementsToBlocks(elements);
  if (!blocks) return false;
  try {
    return blocks.every((b, i) => b.eq(PMNode.fromJSON(docSchema, change.before[i])));
  } catch {
    return false;
  }
}

/**
 * One pass over the notes: removes this replica's duplicate copies (and
 * orphaned ones), drops the notes that are settled. Idempotent; every
 * replica may run it at any time.
 */
export function settleRestores(ydoc: Y.Doc, now = Date.now()): void {
  const notes = restoresMap(ydoc);
  if (notes.size === 0) return;
  const changes = changesMap(ydoc);
  const byChange = new Map<string, [string, RestoreNote][]>();
  for (const [key, note] of notes.entries()) {
    const list = byChange.get(note.change) ?? [];
    list.push([key, note]);
    byChange.set(note.change, list);
  }
  const fragment = getDocumentFragment(ydoc);
  const drop: string[] = [];
  const remove: Y.XmlElement[] = [];
  for (const [changeId, list] of byChange) {
    const change = changes.get(changeId);
    // The record is gone (pruned): nothing is left to compare the copies with.
    if (!change) {
      list.forEach(([key]) => drop.push(key));
      continue;
    }
    if (list.length < 2) continue;
    list.sort((a, b) => a[1].client - b[1].client);
    for (const [key, note] of list.slice(1)) {
      const mine = note.client === ydoc.clientID;
      if (!mine && now - note.time < ORPHAN_AFTER_MS) continue;
      const copy = copyElements(ydoc, fragment, note);
      // Removed, or edited since: either way the copy is no longer a duplicate to take away.
      if (copy && readsAsBefore(copy, change)) remove.push(...copy);
      drop.push(key);
    }
  }
  if (drop.length === 0) return;
  ydoc.transact(() => {
    for (const el of remove) if (!el._item!.deleted) fragment.delete(indexOf(fragment, el), 1);
    for (const key of drop) notes.delete(key);
  }, UPKEEP_ORIGIN);
}

function indexOf(fragment: Y.XmlFragment, el: Y.XmlElement): number {
  let index = 0;
  for (let item = fragment._start; item !== null; item = item.right) {
    if (item === el._item) return index;
    if (!item.deleted && item.countable) index += item.length;
  }
  return -1;
}
