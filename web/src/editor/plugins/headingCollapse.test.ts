// @vitest-environment jsdom
// The fold's decorations are kept up to date in place (never rebuilt whole): after
// any edit or toggle they must equal the ones built from scratch.
import type { Node as PMNode } from "prosemirror-model";
import { TextSelection, type EditorState, type Transaction } from "prosemirror-state";
import { afterEach, describe, expect, it } from "vitest";
import { docSchema } from "../../document";
import { doc, h, makeEditor, p, press, title, type TestEditor } from "../testing/harness";
import { headingCollapseKey, hiddenRanges } from "./headingCollapse";

const N = docSchema.nodes;
let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
  localStorage.clear();
});

/** The plugin's decorations as text: chevrons with their arrow, and hidden blocks. */
function drawn(state: EditorState): string[] {
  const s = headingCollapseKey.getState(state)!;
  return s.decorations
    .find()
    .map((d) => (d.spec.chevron ? `chevron ${d.from} ${String(d.spec.key).endsWith("-1") ? "closed" : "open"}` : `hidden ${d.from}-${d.to}`))
    .sort();
}

/** The same, built from the document and the folded set alone (hidden blocks only when drawn one by one). */
function expected(state: EditorState): string[] {
  const { collapsed, perBlock } = headingCollapseKey.getState(state)!;
  const out: string[] = [];
  state.doc.forEach((node, pos) => {
    if (node.type === N.heading) out.push(`chevron ${pos + 1} ${collapsed.has(node.attrs.publicId) ? "closed" : "open"}`);
  });
  if (perBlock) for (const r of hiddenRanges(state.doc, collapsed)) out.push(`hidden ${r.from}-${r.to}`);
  return out.sort();
}

/** Position of the start of the top-level block whose text is `text`. */
function blockPos(d: PMNode, text: string): number {
  let at = -1;
  d.forEach((n, pos) => {
    if (at < 0 && n.textContent === text) at = pos;
  });
  if (at < 0) throw new Error(`no block ${text}`);
  return at;
}

/**
 * The texts of the top-level blocks the view does not show: hidden one by one
 * (flat view) or inside a folded wrapper (grouped view), never both ways at once.
 */
function hiddenInView(): string[] {
  const view = ed!.view;
  const grouped = view.dom.querySelector(".tessel-block-group") !== null;
  const out: string[] = [];
  view.state.doc.forEach((node, pos) => {
    const el = view.nodeDOM(pos) as HTMLElement;
    const single = el.classList.contains("heading-collapsed-hidden");
    // A folded wrapper keeps its blocks out of the page.
    const inFolded = grouped && !view.dom.contains(el);
    expect(grouped ? single : inFolded).toBe(false);
    if (single || inFolded) out.push(node.textContent);
  });
  return out;
}

const fold = (id: string) => ed!.view.dispatch(ed!.view.state.tr.setMeta("headingCollapseToggle", id));
const edit = (f: (tr: Transaction, d: PMNode) => Transaction) => ed!.view.dispatch(f(ed!.view.state.tr, ed!.view.state.doc));

const start = () => doc(title("T"), h(1, "A", "a"), p("a1"), h(2, "B", "b"), p("b1"), p("b2"), h(1, "C", "c"), p("c1"), h(2, "D", "d"), p("d1"));

describe.each([
  ["blocks in wrappers", undefined],
  ["flat blocks", false],
] as const)("fold decorations kept in place (%s)", (_drawing, blockGroups) => {
  it.each<[string, () => void, number]>([
    ["typing after a fold", () => edit((tr, d) => tr.insertText("x", blockPos(d, "c1") + 1)), 4],
    ["a remote edit inside the hidden range", () => edit((tr, d) => tr.insertText("x", blockPos(d, "b1") + 1)), 4],
    ["a hidden paragraph split in two", () => edit((tr, d) => tr.split(blockPos(d, "b1") + 2)), 5],
    ["a new level-1 heading inside the fold ends it there", () => edit((tr, d) => tr.insert(blockPos(d, "b1"), h(1, "E", "e"))), 2],
    [
      "a hidden paragraph turned into a level-1 heading",
      () => edit((tr, d) => tr.setBlockType(blockPos(d, "b2") + 1, blockPos(d, "b2") + 1, N.heading, { level: 1, publicId: "f" })),
      3,
    ],
    ["the heading that ended the fold removed", () => edit((tr, d) => tr.delete(blockPos(d, "C"), blockPos(d, "C") + d.nodeAt(blockPos(d, "C"))!.nodeSize)), 7],
    ["the folded heading removed", () => edit((tr, d) => tr.delete(blockPos(d, "A"), blockPos(d, "A") + d.nodeAt(blockPos(d, "A"))!.nodeSize)), 0],
  ])("%s", (_name, change, hiddenAfter) => {
    ed = makeEditor(start(), { documentId: "fold-doc", blockGroups });
    fold("a");
    expect(drawn(ed.view.state)).toEqual(expected(ed.view.state));
    expect(headingCollapseKey.getState(ed.view.state)!.ranges).toHaveLength(4);
    change();
    expect(drawn(ed.view.state)).toEqual(expected(ed.view.state));
    expect(headingCollapseKey.getState(ed.view.state)!.ranges).toHaveLength(hiddenAfter);
  });

  it("nested folds: the inner fold outlives folding and unfolding the outer one", () => {
    ed = makeEditor(start(), { documentId: "fold-doc", blockGroups });
    const steps: [() => void, string[]][] = [
      [() => fold("d"), ["d1"]],
      [() => fold("c"), ["c1", "D", "d1"]],
      [() => fold("a"), ["a1", "B", "b1", "b2", "c1", "D", "d1"]],
      [() => fold("c"), ["a1", "B", "b1", "b2", "d1"]],
      [() => fold("a"), ["d1"]],
      [() => fold("d"), []],
    ];
    for (const [step, hidden] of steps) {
      step();
      const { ranges } = headingCollapseKey.getState(ed.view.state)!;
      expect(ranges.map((r) => ed!.view.state.doc.nodeAt(r.from)!.textContent)).toEqual(hidden);
      expect(drawn(ed.view.state)).toEqual(expected(ed.view.state));
      expect(hiddenInView()).toEqual(hidden);
    }
  });

  it("a selection put inside folded sections unfolds them; Ctrl+End stops at the last place shown", () => {
    ed = makeEditor(start(), { documentId: "fold-doc", blockGroups });
    const view = ed.view;
    fold("d");
    fold("c");
    fold("a");
    const folded = () => [...headingCollapseKey.getState(view.state)!.collapsed].sort();
    // Into "d1", hidden by C and by its own D: both open, A stays folded.
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, blockPos(view.state.doc, "d1") + 1)));
    expect(folded()).toEqual(["a"]);
    expect(hiddenInView()).toEqual(["a1", "B", "b1", "b2"]);
    expect(view.state.selection.head).toBe(blockPos(view.state.doc, "d1") + 1);
    // Folded again, Ctrl+End goes to the end of C's heading, the last text shown, and unfolds nothing.
    fold("c");
    expect(press(view, "End", { ctrl: true })).toBe(true);
    expect(view.state.selection.head).toBe(blockPos(view.state.doc, "C") + view.state.doc.nodeAt(blockPos(view.state.doc, "C"))!.nodeSize - 1);
    expect(folded()).toEqual(["a", "c"]);
    // Typing moves the selection without setting it: nothing unfolds.
    edit((tr) => tr.insertText("x"));
    expect(folded()).toEqual(["a", "c"]);
  });

  it("a fold over hundreds of blocks folds, edits and unfolds to the same decorations as a fresh build", () => {
    const many = Array.from({ length: 400 }, (_, i) => (i % 50 === 0 ? h(2, `S${i}`, `s${i}`) : p(`p${i}`)));
    ed = makeEditor(doc(title("T"), h(1, "A", "a"), ...many, h(1, "Z", "z"), p("end")), { documentId: "fold-doc", blockGroups });
    fold("s50");
    for (const step of [() => fold("a"), () => edit((tr, d) => tr.insertText("x", blockPos(d, "end") + 1)), () => fold("a"), () => fold("s50")]) {
      step();
      expect(drawn(ed.view.state)).toEqual(expected(ed.view.state));
      const { ranges } = headingCollapseKey.getState(ed.view.state)!;
      expect(hiddenInView()).toEqual(ranges.map((r) => ed!.view.state.doc.nodeAt(r.from)!.textContent));
    }
    expect(headingCollapseKey.getState(ed.view.state)!.ranges).toHaveLength(0);
  });

  it("hides exactly the hidden blocks", () => {
    ed = makeEditor(start(), { documentId: "fold-doc", blockGroups });
    fold("b");
    edit((tr, d) => tr.insertText("!", blockPos(d, "a1") + 1));
    expect(hiddenInView()).toEqual(["b1", "b2"]);
  });
});
