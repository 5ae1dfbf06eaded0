// @vitest-environment jsdom
// The view syncs only the wrappers that hold a change (our prosemirror-view
// patch): after any edit, decoration change or fold, the drawing must be the
// one a fresh view draws, and every position must map to the DOM and back.
import type { Node as PMNode } from "prosemirror-model";
import { EditorState, Plugin, PluginKey, TextSelection, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet, EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { seededRandom, seeds } from "../../document/testing/seeded";
import { docSchema } from "../../document";
import { code, doc, h, li, p, patchLayout, title, ul } from "../testing/harness";
import { BLOCK_GROUP_CLASS, FOLDED_GROUP_CLASS, GROUP_BODY_CLASS, blockGroupsProp } from "./blockGroups";
import type { GroupLimits } from "./regroup";
import { FakeObserver, installFakeObserver } from "../testing/fakeIntersectionObserver";

const SMALL: GroupLimits = { size: 3, max: 6, min: 2 };
const N = docSchema.nodes;

/** Decorations a test sets by meta, mapped through edits as a plugin's would be. */
const decoKey = new PluginKey<DecorationSet>("testDecorations");
type DecoChange = { add?: Decoration[]; remove?: (set: DecorationSet) => Decoration[] };
const decoPlugin = new Plugin<DecorationSet>({
  key: decoKey,
  state: {
    init: () => DecorationSet.empty,
    apply(tr, set) {
      set = set.map(tr.mapping, tr.doc);
      const change = tr.getMeta(decoKey) as DecoChange | undefined;
      if (change?.remove) set = set.remove(change.remove(set));
      if (change?.add) set = set.add(tr.doc, change.add);
      return set;
    },
  },
  props: { decorations: (state) => decoKey.getState(state) },
});

/** A folded run of top-level blocks, by index, drawn as the heading folds are (wrappers cut at its edges). */
const foldKey = new PluginKey<[number, number] | null>("testFold");
const foldPlugin = new Plugin<[number, number] | null>({
  key: foldKey,
  state: { init: () => null, apply: (tr, v) => (tr.getMeta(foldKey) !== undefined ? (tr.getMeta(foldKey) as [number, number] | null) : v) },
  // As the heading folds do, a fold marks its blocks, so the view draws again when a fold changes.
  props: {
    decorations: (state) =>
      DecorationSet.create(
        state.doc,
        foldedRanges(state).map((r) => Decoration.node(r.from, r.to, { class: "in-fold" })),
      ),
  },
});

function foldedRanges(state: EditorState): { from: number; to: number }[] {
  const fold = foldKey.getState(state);
  if (!fold) return [];
  const out: { from: number; to: number }[] = [];
  state.doc.forEach((child, pos, i) => {
    if (i >= fold[0] && i < fold[1]) out.push({ from: pos, to: pos + child.nodeSize });
  });
  return out;
}

const open: EditorView[] = [];
afterEach(() => open.splice(0).forEach((v) => v.destroy()));

function mountView(state: EditorState, grouped: boolean): EditorView {
  patchLayout();
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  let view: EditorView | null = null;
  const props = grouped ? blockGroupsProp(SMALL, () => foldedRanges(view?.state ?? state)) : {};
  view = new EditorView(mount, { ...props, state });
  open.push(view);
  return view;
}

/** The element a wrapper's blocks are drawn in, in the page or (folded) out of it. */
const bodyOf = (wrapper: HTMLElement) => (wrapper as HTMLElement & { pmViewDesc: { contentDOM: HTMLElement } }).pmViewDesc.contentDOM;

/** The top level as a flat drawing has it: wrappers replaced by their content. */
function flatTop(view: EditorView): globalThis.Node[] {
  return Array.from(view.dom.childNodes).flatMap((n) =>
    n instanceof HTMLElement && n.classList.contains(BLOCK_GROUP_CLASS) ? Array.from(bodyOf(n).childNodes) : [n],
  );
}
// Overlapping decorations may list their classes in either order.
const html = (n: globalThis.Node) =>
  n instanceof Element ? n.outerHTML.replace(/class="([^"]*)"/g, (_, c: string) => `class="${c.split(" ").sort().join(" ")}"`) : (n.textContent ?? "");

/** Each position to the DOM and back, or null where the DOM is a folded wrapper's, out of the page. */
function roundTrips(view: EditorView, only?: (boolean | null)[]): (number | null)[] {
  const out: (number | null)[] = [];
  for (let pos = 0; pos <= view.state.doc.content.size; pos++)
    for (const side of [-1, 1]) {
      const { node, offset } = view.domAtPos(pos, side);
      const shown = view.dom.contains(node);
      out.push(only ? (only[out.length] ? view.posAtDOM(node, offset, side) : null) : shown ? view.posAtDOM(node, offset, side) : null);
    }
  return out;
}

/** The grouped view draws what a fresh flat view of the same state draws, in the wrappers its grouping gives. */
function expectSameDrawing(view: EditorView, label: string) {
  // A folded wrapper that was never drawn stays undrawn until it is unfolded: draw it to compare its blocks.
  for (const w of Array.from(view.dom.children)) (w as HTMLElement & { pmViewDesc?: { drawLazy?: () => void } }).pmViewDesc?.drawLazy?.();
  const fresh = mountView(view.state, false);
  expect(flatTop(view).map(html), label).toEqual(Array.from(fresh.dom.childNodes).map(html));
  const trips = roundTrips(view);
  expect(trips, label).toEqual(
    roundTrips(
      fresh,
      trips.map((t) => t !== null),
    ),
  );
  const offsets: number[] = [];
  view.state.doc.forEach((_, off) => offsets.push(off));
  const blocks = offsets.map((off) => view.nodeDOM(off) as HTMLElement);
  expect(
    blocks.map((b) => b.parentElement?.classList.contains(GROUP_BODY_CLASS)),
    label,
  ).toEqual(blocks.map(() => true));
  // A folded wrapper keeps its blocks out of the page; every other wrapper holds them.
  for (const w of Array.from(view.dom.children) as HTMLElement[]) {
    if (!w.classList.contains(BLOCK_GROUP_CLASS)) continue;
    const folded = w.classList.contains(FOLDED_GROUP_CLASS);
    expect(bodyOf(w).parentNode === w ? "in the page" : "out of it", label).toBe(folded ? "out of it" : "in the page");
    expect(w.childNodes.length, label).toBe(folded ? 0 : 1);
  }
  // Every wrapper holds a run of blocks within the limits (a folded run may be shorter).
  for (const w of new Set(blocks.map((b) => b.parentElement!)))
    expect(w.querySelectorAll(":scope > :not(.ProseMirror-widget)").length, label).toBeLessThanOrEqual(SMALL.max);
  fresh.destroy();
  open.splice(open.indexOf(fresh), 1);
}

function startDoc(): PMNode {
  const blocks = [title("Long")];
  for (let i = 0; i < 24; i++) {
    if (i % 7 === 3) blocks.push(h(2, `Section ${i}`, `h${i}`));
    else if (i % 9 === 5) blocks.push(ul(li(p(`item ${i}`)), li(p(`item ${i}b`))));
    else if (i % 11 === 8) blocks.push(code(`let x = ${i};`));
    else blocks.push(p(`para ${i} text`));
  }
  return doc(...blocks);
}

/** Random edits, decoration changes and folds; each returns null when it does not apply. */
function randomStep(state: EditorState, rnd: () => number): Transaction | null {
  const d = state.doc;
  const pick = (n: number) => Math.floor(rnd() * n);
  const tops: number[] = [];
  d.forEach((_, off) => tops.push(off));
  tops.push(d.content.size);
  const textPos: number[] = [];
  d.descendants((node, pos) => {
    if (node.isTextblock) for (let k = 0; k <= node.content.size; k++) textPos.push(pos + 1 + k);
  });
  const anyText = () => textPos[pick(textPos.length)];
  const tr = state.tr;
  switch (pick(12)) {
    case 0:
    case 1:
      return tr.insertText("abc".slice(0, 1 + pick(3)), anyText());
    case 2:
      return tr.split(anyText());
    case 3: {
      const i = 1 + pick(tops.length - 2);
      return tr.delete(tops[i], tops[Math.min(tops.length - 2, i + 1 + pick(5))]);
    }
    case 4: {
      const at = tops[1 + pick(tops.length - 1)];
      const count = 1 + pick(8);
      return tr.insert(
        at,
        Array.from({ length: count }, (_, k) => p(`new ${k}`)),
      );
    }
    case 5: {
      const [a, b] = [anyText(), anyText()].sort((x, y) => x - y);
      return tr.delete(a, b);
    }
    case 6: {
      const i = 1 + pick(tops.length - 2);
      const node = d.child(i);
      if (node.type !== N.paragraph) return null;
      return tr.setNodeMarkup(tops[i], N.heading, { level: 1 + pick(3), publicId: `x${i}` });
    }
    case 7: {
      // A block moved elsewhere: two separate changes in one transaction.
      const i = 1 + pick(tops.length - 2);
      const node = d.child(i);
      const to = tops[1 + pick(tops.length - 1)];
      tr.delete(tops[i], tops[i + 1]);
      return tr.insert(tr.mapping.map(to), node);
    }
    case 8: {
      const add: Decoration[] = [];
      const kind = pick(4);
      const a = anyText();
      if (kind === 0) add.push(Decoration.inline(a, Math.min(d.content.size, a + 1 + pick(40)), { class: `mark${pick(3)}` }));
      if (kind === 1) {
        const i = 1 + pick(tops.length - 2);
        add.push(Decoration.node(tops[i], tops[i + 1], { class: `block${pick(3)}` }));
      }
      if (kind === 2)
        add.push(Decoration.widget(a, () => Object.assign(document.createElement("span"), { className: "cursor" }), { side: pick(2) ? 1 : -1, key: `w${a}` }));
      // A widget between two top-level blocks, on a wrapper's edge or inside one.
      if (kind === 3)
        add.push(
          Decoration.widget(tops[1 + pick(tops.length - 1)], () => Object.assign(document.createElement("hr"), { className: "between" }), {
            side: pick(2) ? 1 : -1,
          }),
        );
      return tr.setMeta(decoKey, { add });
    }
    case 9:
      return tr.setMeta(decoKey, { remove: (set: DecorationSet) => set.find().filter(() => rnd() < 0.4) });
    case 10: {
      if (foldKey.getState(state) && rnd() < 0.5) return tr.setMeta(foldKey, null);
      const from = 1 + pick(tops.length - 2);
      return tr.setMeta(foldKey, [from, Math.min(tops.length - 1, from + 1 + pick(10))]);
    }
    default:
      return tr.setSelection(TextSelection.create(d, anyText()));
  }
}

describe("wrappers synced in place", { timeout: 120_000 }, () => {
  it.each(seeds(4))("draw as a fresh view after seeded random edits, decorations and folds (seed %i)", (seed) => {
    const rnd = seededRandom(seed);
    const state = EditorState.create({ doc: startDoc(), plugins: [decoPlugin, foldPlugin] });
    const view = mountView(state, true);
    for (let step = 0; step < 120; step++) {
      let tr: Transaction | null = null;
      try {
        tr = randomStep(view.state, rnd);
      } catch {
        tr = null; // an edit the schema refuses
      }
      if (!tr) continue;
      view.dispatch(tr);
      expectSameDrawing(view, `seed ${seed} step ${step}`);
    }
  });

  // Wrappers created many at a time (opening, a large paste) are left undrawn until they near the screen; edits,
  // decorations and folds reach them meanwhile, and lookups inside one draw it.
  it.each(seeds(4))("draw as a fresh view with wrappers left undrawn far off screen (seed %i)", (seed) => {
    const uninstall = installFakeObserver();
    try {
      const rnd = seededRandom(seed);
      const view = mountView(EditorState.create({ doc: startDoc(), plugins: [decoPlugin, foldPlugin] }), true);
      const observer = FakeObserver.all[0];
      for (let step = 0; step < 120; step++) {
        let tr: Transaction | null = null;
        try {
          if (rnd() < 0.12) {
            // Enough blocks at once for the new wrappers to start undrawn.
            const tops: number[] = [];
            view.state.doc.forEach((_, off) => tops.push(off));
            const at = tops[1 + Math.floor(rnd() * (tops.length - 1))];
            tr = view.state.tr.insert(
              at,
              Array.from({ length: 30 + Math.floor(rnd() * 20) }, (_, k) => p(`bulk ${step}.${k}`)),
            );
          } else tr = randomStep(view.state, rnd);
        } catch {
          tr = null; // an edit the schema refuses
        }
        if (tr) view.dispatch(tr);
        const label = `seed ${seed} step ${step}`;
        if (rnd() < 0.3) observer.report(() => rnd() < 0.3);
        if (rnd() < 0.2) {
          // A lookup into any block, drawn or not, answers as a flat view's does.
          const pos = Math.floor(rnd() * (view.state.doc.content.size + 1));
          const fresh = mountView(view.state, false);
          const there = view.domAtPos(pos, 1);
          const thereFresh = fresh.domAtPos(pos, 1);
          // Read back once its wrapper is in the page (a folded one stays out).
          observer.report(() => true);
          if (view.dom.contains(there.node))
            expect(view.posAtDOM(there.node, there.offset, 1), `${label}: position ${pos}`).toBe(fresh.posAtDOM(thereFresh.node, thereFresh.offset, 1));
          fresh.destroy();
          open.splice(open.indexOf(fresh), 1);
        }
        if (step % 5 === 4) {
          observer.report(() => true);
          expectSameDrawing(view, label);
        }
      }
    } finally {
      uninstall();
    }
  });

  // A change the page made itself (typing, spellcheck, an extension) is read back from the DOM, and the wrapper it
  // touched is drawn again: markup the editor would not draw is replaced (a <b> for bold), or dropped when it
  // changes nothing in the document (then only the touched wrapper knows it must be redrawn).
  it.each([
    [0, "b"],
    [12, "b"],
    [23, "b"],
    [0, "span"],
    [12, "span"],
    [23, "span"],
  ])("block %i, a <%s> put there by the page, is read back and drawn as a fresh view would", (index, tag) => {
    const view = mountView(EditorState.create({ doc: startDoc(), plugins: [decoPlugin, foldPlugin] }), true);
    let off = 0;
    view.state.doc.forEach((_, pos, i) => {
      if (i === index + 1) off = pos;
    });
    const block = view.nodeDOM(off) as HTMLElement;
    const textHost = block.querySelector("p, h2, code, pre") ?? block;
    const stray = document.createElement(tag);
    if (tag === "b") stray.textContent = "zz";
    textHost.appendChild(stray);
    (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
    expect(view.state.doc.textContent.includes("zz")).toBe(tag === "b");
    expect(view.dom.querySelector(tag)).toBeNull();
    expectSameDrawing(view, `<${tag}> in block ${index}`);
  });

  it("typing into one block of a long document visits only that block's wrapper", () => {
    const blocks = [title("Long")];
    for (let i = 0; i < 300; i++) blocks.push(p(`para ${i}`));
    const view = mountView(EditorState.create({ doc: doc(...blocks), plugins: [decoPlugin, foldPlugin] }), true);
    const at = view.state.doc.resolve(1).posAtIndex(150, 0) + 2;
    const visits = vi.spyOn(DecorationSet.prototype, "forChild");
    // With a decoration elsewhere, and one in the block typed into.
    view.dispatch(view.state.tr.setMeta(decoKey, { add: [Decoration.inline(3, 5, { class: "far" }), Decoration.inline(at, at + 2, { class: "near" })] }));
    visits.mockClear();
    view.dispatch(view.state.tr.insertText("x", at));
    // The full walk asks for every one of the 301 blocks' decorations.
    expect(visits.mock.calls.length).toBeLessThan(3 * SMALL.max);
    // A key typed in the page: the view reads the text back and redraws the wrapper it marked as touched.
    visits.mockClear();
    const text = view.domAtPos(at + 1).node;
    text.textContent = `${text.textContent}y`;
    (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
    expect(view.state.doc.child(150).textContent).toBe("pxara 149y");
    expect(visits.mock.calls.length).toBeLessThan(3 * SMALL.max);
    visits.mockRestore();
    expectSameDrawing(view, "after typing");
  });
});
