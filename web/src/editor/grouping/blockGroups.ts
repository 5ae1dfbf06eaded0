// Draws the top-level blocks of the editor in wrappers of about a hundred
// (see regroup.ts for why). The wrappers are rendered by the editor view as
// view-only marks: a mark type from a private schema that no document can
// hold, whose view desc parses as its content (our prosemirror-view patch,
// web/patches/). So positions, selection, DOM reading and decorations go
// through the view's ordinary mark-wrapper code.
import { Schema, type Mark, type Node } from "prosemirror-model";
import type { EditorView, MarkViewConstructor } from "prosemirror-view";
import { keptIds, regroup, type GroupLimits, type Grouping, DEFAULT_LIMITS } from "./regroup";
import { PARKED_GROUP_CLASS, Parking, placeBody, type Wrapper } from "./parking";

export const BLOCK_GROUP_CLASS = "tessel-block-group";
/** The wrapper holding the selection's head: drawn always (see `showSelectedGroup`). */
export const SELECTED_GROUP_CLASS = "tessel-block-group-selected";
/** A wrapper whose blocks are all folded away: hidden as one element. */
export const FOLDED_GROUP_CLASS = "tessel-block-group-folded";
/** The element inside a wrapper that holds its blocks. */
export const GROUP_BODY_CLASS = "tessel-block-group-body";

/** Top-level ranges hidden by folds in the document being drawn, in order. */
export type FoldedRanges = () => readonly { from: number; to: number }[];

const groupSchema = new Schema({
  nodes: { doc: { content: "text*" }, text: {} },
  marks: {
    blockGroup: {
      blockGroup: true,
      attrs: { id: {} },
      toDOM: () => ["div", { class: BLOCK_GROUP_CLASS, role: "presentation" }, 0],
    },
  },
});

/** What the view patch keeps for a wrapper (see "lazy" groups there). */
interface GroupDesc {
  lazy?: boolean;
  posAtStart: number;
  size: number;
  drawLazy?: () => boolean;
}

/** The selection's ends, read while the view draws. */
export type SelectionEnds = () => { head: number; anchor: number } | null;

// How many wrappers of a section being unfolded go back in the page at once.
const UNFOLD_SHOWN = 2;

export interface BlockGroupsProp {
  blockGroups(doc: Node): readonly (readonly Mark[])[];
  /** Before the view writes a selection into the same document: puts the wrappers around its ends back in the page. */
  reveal(state: { doc: Node; selection: { head: number; anchor: number } }): void;
  markViews: { blockGroup: MarkViewConstructor };
}

const NOTHING_FOLDED = { hidden: [] as boolean[], cuts: new Set<number>() };

/** Which top-level children are folded away, and the indices where a fold starts or ends. */
function foldEdges(doc: Node, ranges: readonly { from: number; to: number }[]): { hidden: boolean[]; cuts: Set<number> } {
  if (!ranges.length) return NOTHING_FOLDED;
  const hidden = new Array<boolean>(doc.childCount).fill(false);
  const cuts = new Set<number>();
  let r = 0;
  doc.forEach((child, pos, i) => {
    while (r < ranges.length && ranges[r].to <= pos) r++;
    hidden[i] = r < ranges.length && ranges[r].from <= pos && pos + child.nodeSize <= ranges[r].to;
    if (i > 0 && hidden[i] !== hidden[i - 1]) cuts.add(i);
  });
  return { hidden, cuts };
}

/**
 * Keeps the wrapper that holds the selection's head drawn. WebKit drops a key
 * typed into a wrapper it still skips (the caret moved there from script, with
 * the wrapper not yet judged on screen, e.g. a jump to a far block): that
 * wrapper must not wait for the next frames to be drawn. Call after every update.
 */
// The wrapper each editor root marked last: looked up by a selector, it cost a
// walk over the whole document's elements on every keystroke.
const selectedGroups = new WeakMap<HTMLElement, HTMLElement>();

export function showSelectedGroup(view: EditorView): void {
  const root = view.dom;
  let el: globalThis.Node | null = null;
  try {
    el = view.domAtPos(view.state.selection.head).node;
  } catch {
    return;
  }
  while (el && el !== root && !(el instanceof HTMLElement && el.classList.contains(BLOCK_GROUP_CLASS))) el = el.parentNode;
  const group = el && el !== root ? (el as HTMLElement) : null;
  // Remembered per editor: a selector query would walk every element of the document on each update.
  const before = selectedGroups.get(root) ?? null;
  if (before === group && (!group || group.classList.contains(SELECTED_GROUP_CLASS))) return;
  before?.classList.remove(SELECTED_GROUP_CLASS);
  if (!group) {
    selectedGroups.delete(root);
    return;
  }
  group.classList.add(SELECTED_GROUP_CLASS);
  selectedGroups.set(root, group);
  // The view wrote the selection while the wrapper was still skipped, and WebKit
  // keeps no usable caret there: draw the wrapper now and write the same range again.
  void group.offsetHeight;
  const sel = root.ownerDocument.getSelection();
  if (view.hasFocus() && sel?.anchorNode && sel.focusNode && group.contains(sel.focusNode)) {
    sel.setBaseAndExtent(sel.anchorNode, sel.anchorOffset, sel.focusNode, sel.focusOffset);
  }
}

/** The view prop that groups a top node's children; one per editor view. */
export function blockGroupsProp(limits: GroupLimits = DEFAULT_LIMITS, folded?: FoldedRanges, selection?: SelectionEnds): BlockGroupsProp {
  let nextId = 1;
  const newId = () => nextId++;
  let prev: Grouping<Node> | null = null;
  let prevDoc: Node | null = null;
  let marks: (readonly Mark[])[] = [];
  let prevCuts = "";
  const markSets = new Map<number, readonly Mark[]>();
  // Wrappers drawn now by id, and the ids of those whose blocks are all folded.
  const drawn = new Map<number, Wrapper>();
  let foldedIds = new Set<number>();
  const parking = new Parking(drawn);
  const unfolded: Wrapper[] = [];
  // Blocks with marks of their own are drawn in nested mark views, which a wrapper left undrawn cannot hold.
  let lazyAllowed = true;
  // A folded wrapper keeps its blocks' DOM out of the page (the view still
  // updates it): WebKit walks hidden elements left in the editable root on
  // every caret write (hiding them with display: none, content-visibility or
  // visibility cost each fold seconds, and each later keystroke over 100 ms).
  const setFolded = (w: Wrapper, value: boolean) => {
    w.folded = value;
    w.dom.classList.toggle(FOLDED_GROUP_CLASS, value);
    placeBody(w);
  };
  const groupView: MarkViewConstructor = (mark, view) => {
    const id = mark.attrs.id as number;
    const dom = document.createElement("div");
    dom.className = BLOCK_GROUP_CLASS;
    dom.setAttribute("role", "presentation");
    const body = document.createElement("div");
    body.className = GROUP_BODY_CLASS;
    const w: Wrapper = { id, dom, body, folded: foldedIds.has(id), parked: false, near: true };
    // The view's record of the wrapper (the patch's group desc), once it exists.
    const desc = () => (dom as unknown as { pmViewDesc?: GroupDesc }).pmViewDesc;
    w.draw = () => desc()?.drawLazy?.();
    w.undrawn = () => {
      const d = desc();
      if (!d?.lazy) return null;
      const from = d.posAtStart;
      const to = from + d.size;
      const blocks: Node[] = [];
      view.state.doc.nodesBetween(from, to, (node, pos) => {
        if (pos >= from && pos + node.nodeSize <= to) blocks.push(node);
        return false;
      });
      return blocks;
    };
    drawn.set(id, w);
    parking.add(w, view.dom);
    if (w.folded) dom.classList.add(FOLDED_GROUP_CLASS);
    if (w.parked) dom.classList.add(PARKED_GROUP_CLASS);
    placeBody(w);
    return {
      dom,
      contentDOM: body,
      // Created far off screen: the view leaves its blocks undrawn until it comes back.
      lazy: w.parked && lazyAllowed,
      // Our own changes to the wrapper (its classes, its body taken out or put back) are not edits to read back.
      ignoreMutation: (m) =>
        m.target === dom && (m.type === "attributes" || (m.type === "childList" && [...m.addedNodes, ...m.removedNodes].every((n) => n === body))),
      destroy: () => {
        if (drawn.get(id) !== w) return;
        drawn.delete(id);
        parking.remove(w);
      },
    };
  };
  /** The wrappers around the selection's ends: the caret can reach them without the view. */
  const around = (doc: Node, ids: readonly number[], sel: { head: number; anchor: number } | null | undefined) => {
    const out = new Set<number>();
    if (!sel || !ids.length) return out;
    for (const pos of new Set([sel.head, sel.anchor])) {
      if (pos < 0 || pos > doc.content.size) continue;
      const at = Math.min(doc.resolve(pos).index(0), ids.length - 1);
      const id = ids[at];
      let before = at;
      while (before > 0 && ids[before] === id) before--;
      let after = at;
      while (after < ids.length - 1 && ids[after] === id) after++;
      out.add(id).add(ids[before]).add(ids[after]);
    }
    return out;
  };
  return {
    markViews: { blockGroup: groupView },
    reveal(state) {
      // A change of the document reveals in `blockGroups`, against its new wrappers.
      if (state.doc === prevDoc && prev) parking.pin(around(prevDoc, prev.ids, state.selection));
    },
    blockGroups(doc: Node) {
      const { hidden, cuts } = foldEdges(doc, folded?.() ?? []);
      const cutKey = [...cuts].join(",");
      // Decoration-only redraws ask again for the same document.
      if (doc === prevDoc && cutKey === prevCuts) return marks;
      // The fragment's own child array: a document never changes it, and copying it cost a pass per keystroke.
      const nodes = doc.content.content;
      // Typing into a block keeps every wrapper: only the changed blocks' mark sets are derived again.
      const kept = cutKey === prevCuts ? keptIds(prev, nodes) : null;
      const ids = kept ?? regroup(prev, nodes, newId, limits, cuts);
      let created = 0;
      if (!kept) for (const id of new Set(ids)) if (!drawn.has(id)) created++;
      if (!kept) lazyAllowed = nodes.every((n) => !n.marks.length);
      parking.beforeDraw(created);
      parking.pin(around(doc, ids, selection?.()));
      // With a wrapper starting at every fold edge, a wrapper is folded whole or not at all;
      // one that still held a shown block would hide it, so it is not folded.
      // Typing keeps every wrapper and every fold edge, so the folded set stands.
      if (!kept && (hidden.length || foldedIds.size)) {
        const was = foldedIds;
        foldedIds = new Set();
        const shown = new Set<number>();
        if (hidden.length) for (let i = 0; i < ids.length; i++) (hidden[i] ? foldedIds : shown).add(ids[i]);
        for (const id of shown) foldedIds.delete(id);
        // Only the wrappers whose state changed are touched: each class change costs WebKit a style pass.
        for (const id of was) {
          const w = drawn.get(id);
          if (w && !foldedIds.has(id)) unfolded.push(w);
        }
        for (const id of foldedIds) {
          const w = drawn.get(id);
          if (w && !was.has(id)) setFolded(w, true);
        }
        // Unfolding a long section puts back only its first wrappers (about a screen and more);
        // the rest come back parked and return as they near the screen.
        if (unfolded.length > UNFOLD_SHOWN) {
          const order = new Map<number, number>();
          ids.forEach((id, i) => order.has(id) || order.set(id, i));
          unfolded.sort((a, b) => order.get(a.id)! - order.get(b.id)!);
        }
        unfolded.forEach((w, i) => {
          if (i >= UNFOLD_SHOWN && !parking.pinned.has(w.id)) parking.parkUnfolding(w);
          setFolded(w, false);
        });
        unfolded.length = 0;
      }
      const markOf = (i: number) => {
        const id = ids[i];
        const own = nodes[i].marks;
        let set = markSets.get(id);
        if (!set) {
          set = [groupSchema.marks.blockGroup.create({ id })];
          markSets.set(id, set);
        }
        return own.length ? [...set, ...own] : set;
      };
      if (kept && prev) {
        const was = prev.nodes;
        marks = marks.slice();
        for (let i = 0; i < nodes.length; i++) if (nodes[i] !== was[i]) marks[i] = markOf(i);
      } else {
        const used = new Set(ids);
        for (const id of markSets.keys()) if (!used.has(id)) markSets.delete(id);
        marks = ids.map((_, i) => markOf(i));
      }
      prev = { nodes, ids };
      prevDoc = doc;
      prevCuts = cutKey;
      return marks;
    },
  };
}
