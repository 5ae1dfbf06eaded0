// Headings fold the sections under them. The folded set is per document and
// per machine (local storage), keyed by the headings' stable ids.
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet, type EditorView } from "prosemirror-view";
import { docSchema } from "../../document";
import { changedRanges, topLevelSpan } from "./changedRanges";

export interface CollapseState {
  collapsed: Set<string>;
  /** Top-level ranges hidden by folds, in document order. */
  ranges: { from: number; to: number }[];
  /**
   * Whether the hidden blocks get a class each. A view that draws blocks in
   * wrappers hides whole wrappers instead (see grouping/blockGroups.ts): a class
   * on thousands of blocks costs WebKit seconds per fold and per keystroke.
   */
  perBlock: boolean;
  /**
   * The chevrons and, drawn per block, the hidden blocks' class in one set, changed in place: a
   * long document has thousands of both, and building the set anew on every
   * keystroke (or every draw) cost more than the keystroke itself.
   */
  decorations: DecorationSet;
}

export const headingCollapseKey = new PluginKey<CollapseState>("headingCollapseAndLink");
const TOGGLE = "headingCollapseToggle";
const REVEAL = "headingCollapseReveal";
const PER_BLOCK = "headingCollapsePerBlock";

/** Makes a view without block wrappers hide folded blocks one by one. */
export function hideFoldedBlocksSingly(view: EditorView): void {
  const s = headingCollapseKey.getState(view.state);
  if (s && !s.perBlock) view.dispatch(view.state.tr.setMeta(PER_BLOCK, true));
}

export const collapsedStorageKey = (documentId: string) => `collapsed-headings:${documentId}`;

export function loadCollapsed(documentId: string, storage: Storage | undefined = globalThis.localStorage): Set<string> {
  try {
    const raw = storage?.getItem(collapsedStorageKey(documentId));
    if (!raw) return new Set();
    const list = JSON.parse(raw);
    if (!Array.isArray(list)) throw new Error("not a list");
    return new Set(list.filter((v) => typeof v === "string"));
  } catch (error) {
    console.error("Error loading collapsed headings", error);
    return new Set();
  }
}

function saveCollapsed(documentId: string, set: Set<string>, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    if (set.size === 0) storage?.removeItem(collapsedStorageKey(documentId));
    else storage?.setItem(collapsedStorageKey(documentId), JSON.stringify([...set]));
  } catch {
    /* storage full or unavailable: the fold stays for this session only */
  }
}

const ARROW_RIGHT =
  '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true"><path d="M6 4l4 4-4 4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>';
const ARROW_DOWN =
  '<svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true"><path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/></svg>';

// Each arrow is parsed once and cloned: a long paste or an open draws thousands of chevrons,
// and parsing the markup for each cost more than the rest of their drawing.
const arrows = new Map<boolean, Element>();
function arrow(collapsed: boolean): Node {
  let svg = arrows.get(collapsed);
  if (!svg) {
    const holder = document.createElement("span");
    holder.innerHTML = collapsed ? ARROW_RIGHT : ARROW_DOWN;
    svg = holder.firstElementChild!;
    arrows.set(collapsed, svg);
  }
  return svg.cloneNode(true);
}

function chevron(node: PMNode, pos: number, collapsed: boolean): Decoration {
  const id = node.attrs.publicId as string | null;
  const level = node.attrs.level as number;
  return Decoration.widget(
    pos + 1,
    (view: EditorView) => {
      const el = document.createElement("span");
      el.className = `heading-chevron heading-chevron-h${level + 1}${collapsed ? " heading-chevron-collapsed" : ""}`;
      el.contentEditable = "false";
      el.appendChild(arrow(collapsed));
      el.setAttribute("role", "button");
      el.setAttribute("aria-label", collapsed ? "Expand section" : "Collapse section");
      el.addEventListener("mousedown", (e) => {
        e.preventDefault();
        e.stopPropagation();
        if (id) view.dispatch(view.state.tr.setMeta(TOGGLE, id));
      });
      return el;
    },
    { side: -1, key: `chev-${id}-${level}-${collapsed ? 1 : 0}`, ignoreSelection: true, stopEvent: () => true, chevron: true },
  );
}

function chevronsIn(doc: PMNode, start: number, end: number, pos: number, collapsed: Set<string>): Decoration[] {
  const out: Decoration[] = [];
  for (let i = start; i < end; i++) {
    const node = doc.child(i);
    if (node.type === docSchema.nodes.heading) out.push(chevron(node, pos, collapsed.has(node.attrs.publicId as string)));
    pos += node.nodeSize;
  }
  return out;
}

/** Top-level ranges hidden by folded headings. */
export function hiddenRanges(doc: PMNode, collapsed: Set<string>): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  if (collapsed.size === 0) return out;
  let hidingLevel: number | null = null;
  doc.forEach((node, pos) => {
    const isHeading = node.type === docSchema.nodes.heading;
    if (hidingLevel !== null && isHeading && (node.attrs.level as number) <= hidingLevel) hidingLevel = null;
    if (hidingLevel !== null) {
      out.push({ from: pos, to: pos + node.nodeSize });
      return;
    }
    if (isHeading && collapsed.has(node.attrs.publicId as string)) hidingLevel = node.attrs.level as number;
  });
  return out;
}

const isChevron = (spec: { chevron?: boolean }) => spec.chevron === true;
const isHidden = (spec: { hidden?: boolean }) => spec.hidden === true;

/** Brings the hidden blocks' decorations in `set` to `ranges`, touching only those that differ. */
function syncHidden(set: DecorationSet, doc: PMNode, ranges: { from: number; to: number }[]): DecorationSet {
  const current = set.find(undefined, undefined, isHidden);
  const wanted = new Set(ranges.map((r) => `${r.from}:${r.to}`));
  const have = new Set(current.map((d) => `${d.from}:${d.to}`));
  const stale = current.filter((d) => !wanted.has(`${d.from}:${d.to}`));
  const fresh = ranges.filter((r) => !have.has(`${r.from}:${r.to}`));
  const hide = (r: { from: number; to: number }) => Decoration.node(r.from, r.to, { class: "heading-collapsed-hidden" }, { hidden: true });
  // Removing many decorations one by one costs more than building the set again.
  if (stale.length > 256) return DecorationSet.create(doc, [...set.find(undefined, undefined, isChevron), ...ranges.map(hide)]);
  if (stale.length) set = set.remove(stale);
  if (fresh.length) set = set.add(doc, fresh.map(hide));
  return set;
}

/** Redraws the chevrons of the headings carrying `id` (their arrow follows the folded set). */
function redrawChevrons(set: DecorationSet, doc: PMNode, id: string, collapsed: Set<string>): DecorationSet {
  doc.forEach((node, pos) => {
    if (node.type !== docSchema.nodes.heading || node.attrs.publicId !== id) return;
    set = set.remove(set.find(pos, pos + node.nodeSize, isChevron)).add(doc, [chevron(node, pos, collapsed.has(id))]);
  });
  return set;
}

export function headingCollapsePlugin(documentId: string, storage?: Storage): Plugin<CollapseState> {
  return new Plugin<CollapseState>({
    key: headingCollapseKey,
    state: {
      init(_, state) {
        const collapsed = loadCollapsed(documentId, storage);
        const doc = state.doc;
        const ranges = hiddenRanges(doc, collapsed);
        const chevrons = DecorationSet.create(doc, chevronsIn(doc, 0, doc.childCount, 0, collapsed));
        return { collapsed, ranges, perBlock: false, decorations: chevrons };
      },
      apply(tr, prev) {
        const toggle = tr.getMeta(TOGGLE) as string | undefined;
        const reveal = tr.getMeta(REVEAL) as string[] | undefined;
        const perBlock = prev.perBlock || tr.getMeta(PER_BLOCK) === true;
        if (!tr.docChanged && !toggle && !reveal && perBlock === prev.perBlock) return prev;
        const doc = tr.doc;
        let { collapsed, decorations } = prev;
        if (tr.docChanged) {
          decorations = decorations.map(tr.mapping, doc);
          for (const r of changedRanges(tr)) {
            const span = topLevelSpan(doc, r.from, r.to);
            let end = span.pos;
            for (let i = span.start; i < span.end; i++) end += doc.child(i).nodeSize;
            decorations = decorations.remove(decorations.find(span.pos, end, isChevron));
            decorations = decorations.add(doc, chevronsIn(doc, span.start, span.end, span.pos, collapsed));
          }
        }
        if (toggle) {
          collapsed = new Set(collapsed);
          if (collapsed.has(toggle)) collapsed.delete(toggle);
          else collapsed.add(toggle);
          saveCollapsed(documentId, collapsed, storage);
          decorations = redrawChevrons(decorations, doc, toggle, collapsed);
        }
        if (reveal?.length) {
          collapsed = new Set(collapsed);
          for (const id of reveal) collapsed.delete(id);
          saveCollapsed(documentId, collapsed, storage);
          for (const id of reveal) decorations = redrawChevrons(decorations, doc, id, collapsed);
        }
        // Nothing folded before or now: no hidden block to look for.
        if (!collapsed.size && !prev.ranges.length) return { collapsed, ranges: prev.ranges, perBlock, decorations };
        const ranges = hiddenRanges(doc, collapsed);
        return { collapsed, ranges, perBlock, decorations: perBlock ? syncHidden(decorations, doc, ranges) : decorations };
      },
    },
    appendTransaction(trs, _old, state) {
      if (trs.some((t) => t.getMeta(TOGGLE))) return moveCursorOutOfHidden(state);
      // A selection put inside a folded section (undo, a search hit, a comment's anchor) unfolds
      // what hides it: the caret must be where the writer can see it, and the page can only hold
      // a caret in drawn blocks.
      if (!trs.some((t) => t.selectionSet)) return null;
      const hiding = foldsHiding(state, state.selection.head);
      return hiding.length
        ? state.tr.setMeta(
            REVEAL,
            hiding.map((h) => h.id),
          )
        : null;
    },
    props: {
      decorations(state) {
        return headingCollapseKey.getState(state)?.decorations ?? null;
      },
    },
  });
}

/** The folded headings whose sections hide `pos`, outermost first, with where each heading's text ends. */
function foldsHiding(state: EditorState, pos: number): { id: string; end: number }[] {
  const s = headingCollapseKey.getState(state);
  if (!s?.collapsed.size || !s.ranges.some((r) => pos > r.from && pos < r.to)) return [];
  // The headings before `pos` whose sections still run at `pos` (each ends at the next heading of its level or higher).
  const open: { level: number; id: string | null; end: number }[] = [];
  state.doc.forEach((node, offset) => {
    if (offset >= pos || node.type !== docSchema.nodes.heading) return;
    const level = node.attrs.level as number;
    while (open.length && open[open.length - 1].level >= level) open.pop();
    open.push({ level, id: node.attrs.publicId as string | null, end: offset + node.nodeSize - 1 });
  });
  return open.filter((h): h is { level: number; id: string; end: number } => !!h.id && s.collapsed.has(h.id));
}

/** `pos`, or, when a fold hides it, the end of the outermost heading folding it (the last place shown before it). */
export function shownPosition(state: EditorState, pos: number): number {
  return foldsHiding(state, pos)[0]?.end ?? pos;
}

/** A cursor inside a folded section goes to the end of its heading. */
function moveCursorOutOfHidden(state: EditorState): Transaction | null {
  const s = headingCollapseKey.getState(state);
  if (!s) return null;
  const head = state.selection.head;
  const inside = s.ranges.find((r) => head > r.from && head < r.to);
  if (!inside) return null;
  let headingEnd = -1;
  state.doc.forEach((node, pos) => {
    if (pos < inside.from && node.type === docSchema.nodes.heading && s.collapsed.has(node.attrs.publicId as string)) {
      headingEnd = pos + node.nodeSize - 1;
    }
  });
  if (headingEnd < 0) return null;
  return state.tr.setSelection(TextSelection.create(state.doc, headingEnd));
}
