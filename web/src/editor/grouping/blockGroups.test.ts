// @vitest-environment jsdom
import { AllSelection, NodeSelection, TextSelection, type Selection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it } from "vitest";
import { doc, h, li, makeEditor, p, press, title, type, ul, type TestEditor } from "../testing/harness";
import { docSchema } from "../../document";
import { BLOCK_GROUP_CLASS, GROUP_BODY_CLASS, SELECTED_GROUP_CLASS } from "./blockGroups";
import type { GroupLimits } from "./regroup";

const SMALL: GroupLimits = { size: 3, max: 6, min: 2 };
const open: TestEditor[] = [];
afterEach(() => open.splice(0).forEach((e) => e.destroy()));

function sample() {
  const blocks = [title("Long"), h(2, "Part one", "h2a")];
  for (let i = 0; i < 10; i++) blocks.push(p(`para ${i}`));
  blocks.push(ul(li(p("item a")), li(p("item b"))), docSchema.nodes.horizontalRule.create(), h(2, "Part two", "h2b"));
  for (let i = 10; i < 16; i++) blocks.push(p(`para ${i}`));
  return doc(...blocks);
}

function pair(content = sample()): { flat: EditorView; grouped: EditorView; editors: [TestEditor, TestEditor] } {
  const f = makeEditor(content, { blockGroups: false });
  const g = makeEditor(content, { blockGroups: SMALL });
  open.push(f, g);
  return { flat: f.view, grouped: g.view, editors: [f, g] };
}

const wrappers = (view: EditorView) => Array.from(view.dom.querySelectorAll(`:scope > .${BLOCK_GROUP_CLASS}`)) as HTMLElement[];
const bodies = (view: EditorView) => wrappers(view).map((w) => w.querySelector(`:scope > .${GROUP_BODY_CLASS}`)!);
const topBlocks = (view: EditorView) => bodies(view).flatMap((b) => Array.from(b.children));
const offsets = (view: EditorView) => {
  const out: number[] = [];
  view.state.doc.forEach((_, off) => out.push(off));
  return out;
};
/** Flushes the DOM observer, as the browser's mutation callback would. */
const flush = (view: EditorView) => (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();

function checkDrawing(view: EditorView) {
  const groups = wrappers(view);
  expect(view.dom.children.length).toBe(groups.length);
  for (const w of groups) {
    expect(w.getAttribute("role")).toBe("presentation");
    expect(w.hasAttribute("contenteditable")).toBe(false);
    expect(w.children.length).toBe(1);
    expect(w.children[0].children.length).toBeLessThanOrEqual(SMALL.max);
  }
  // The wrappers hold exactly the document's blocks, in order.
  expect(topBlocks(view)).toEqual(offsets(view).map((off) => view.nodeDOM(off)));
}

// Each test builds two editors and walks every position: slow on a busy machine, not a speed check.
describe("blocks drawn in wrappers", { timeout: 30_000 }, () => {
  it("maps every position to the DOM and back as the flat drawing does", () => {
    const { flat, grouped } = pair();
    expect(wrappers(grouped).length).toBeGreaterThan(4);
    expect(wrappers(flat)).toEqual([]);
    checkDrawing(grouped);
    for (let pos = 0; pos <= grouped.state.doc.content.size; pos++) {
      for (const side of [-1, 1]) {
        const back = (v: EditorView) => {
          const { node, offset } = v.domAtPos(pos, side);
          return v.posAtDOM(node, offset, side);
        };
        expect(back(grouped), `position ${pos} side ${side}`).toBe(back(flat));
      }
    }
    // Positions given against the editor element itself (a wrapper boundary) and a wrapper.
    const [second, secondBody] = [wrappers(grouped)[1], bodies(grouped)[1]];
    expect(grouped.posAtDOM(grouped.dom, 1)).toBe(grouped.posAtDOM(secondBody.firstChild!, 0) - 1);
    expect(grouped.posAtDOM(second, second.childNodes.length)).toBe(grouped.posAtDOM(wrappers(grouped)[2], 0));
    expect(grouped.posAtDOM(secondBody, secondBody.childNodes.length)).toBe(grouped.posAtDOM(wrappers(grouped)[2], 0));
  });

  it("writes selections across wrappers to the DOM and reads them back", () => {
    const { grouped: view } = pair();
    view.focus();
    const offs = offsets(view);
    const selections: [string, (v: EditorView) => Selection][] = [
      ["text across three wrappers", (v) => TextSelection.create(v.state.doc, offs[2] + 3, offs[11] + 2)],
      ["backwards", (v) => TextSelection.create(v.state.doc, offs[15] + 1, offs[3] + 4)],
      ["a node at a wrapper boundary", (v) => NodeSelection.create(v.state.doc, offs[13])],
      ["everything", (v) => new AllSelection(v.state.doc)],
    ];
    for (const [label, make] of selections) {
      const sel = make(view);
      view.dispatch(view.state.tr.setSelection(sel));
      const dom = getSelection()!;
      expect(dom.rangeCount, label).toBe(1);
      if (!(sel instanceof NodeSelection)) {
        expect(view.posAtDOM(dom.anchorNode!, dom.anchorOffset), label).toBe(sel.anchor);
        expect(view.posAtDOM(dom.focusNode!, dom.focusOffset), label).toBe(sel.head);
      }
    }
    // The user drags a selection from one wrapper into another: the editor takes it.
    const [a, b] = [bodies(view)[0], bodies(view)[3]];
    const from = a.lastElementChild!.firstChild!;
    const to = b.firstElementChild!.firstChild!;
    getSelection()!.setBaseAndExtent(from, 2, to, 3);
    flush(view);
    expect(view.state.selection.anchor).toBe(view.posAtDOM(from, 2));
    expect(view.state.selection.head).toBe(view.posAtDOM(to, 3));
    expect(view.state.selection.head - view.state.selection.anchor).toBeGreaterThan(20);
  });

  it("reads the browser's own edits inside a wrapper into the same document as flat", () => {
    const { flat, grouped, editors } = pair();
    const edits: [string, (v: EditorView) => void][] = [
      [
        "text typed into a text node",
        (v) => {
          const el = v.nodeDOM(offsets(v)[9]) as HTMLElement;
          (el.firstChild as Text).data = "para 7 and more";
        },
      ],
      [
        "a paragraph split in two (native Enter)",
        (v) => {
          const el = v.nodeDOM(offsets(v)[10]) as HTMLElement;
          (el.firstChild as Text).data = "para";
          const added = document.createElement("p");
          added.textContent = " 8";
          el.after(added);
        },
      ],
      ["a paragraph removed", (v) => (v.nodeDOM(offsets(v)[5]) as HTMLElement).remove()],
      [
        "a spelling replacement in a later wrapper",
        (v) => {
          const el = v.nodeDOM(offsets(v)[18]) as HTMLElement;
          (el.firstChild as Text).replaceData(0, 4, "PARA");
        },
      ],
    ];
    for (const [label, edit] of edits) {
      for (const v of [flat, grouped]) {
        edit(v);
        flush(v);
      }
      expect(grouped.state.doc.toJSON(), label).toEqual(flat.state.doc.toJSON());
      checkDrawing(grouped);
    }
    const [f, g] = editors;
    expect(g.ydoc.getXmlFragment("prosemirror").toString()).toBe(f.ydoc.getXmlFragment("prosemirror").toString());
  });

  it("keeps wrappers balanced and in place as blocks come and go", () => {
    const { grouped: view } = pair();
    const before = wrappers(view);
    // Typing into one block keeps every wrapper element.
    view.dispatch(view.state.tr.insertText("typed ", offsets(view)[8] + 1));
    expect(wrappers(view)).toEqual(before);
    // Many blocks inserted in one place, then most of them removed again.
    for (let i = 0; i < 14; i++) view.dispatch(view.state.tr.insert(offsets(view)[7], p(`new ${i}`)));
    checkDrawing(view);
    expect(wrappers(view)[0]).toBe(before[0]);
    expect(wrappers(view).at(-1)).toBe(before.at(-1));
    const offs = offsets(view);
    view.dispatch(view.state.tr.delete(offs[4], offs[19]));
    checkDrawing(view);
    for (const b of bodies(view).slice(0, -1)) expect(b.children.length).toBeGreaterThanOrEqual(SMALL.min);
    // A delete that spans wrappers, from the keyboard.
    const o2 = offsets(view);
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, o2[2] + 2, o2[9] + 3)));
    press(view, "Backspace");
    checkDrawing(view);
  });

  it("leaves the shared document as the flat drawing does after the same editing", () => {
    const { flat, grouped, editors } = pair();
    for (const v of [flat, grouped]) {
      const offs = offsets(v);
      v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, offs[4] + 3)));
      type(v, " hello");
      press(v, "Enter");
      type(v, "## new heading");
      press(v, "Enter");
      type(v, "- list");
      const o = offsets(v);
      v.dispatch(v.state.tr.setSelection(TextSelection.create(v.state.doc, o[3] + 2, o[14] + 2)));
      press(v, "Backspace");
      v.dispatch(v.state.tr.setSelection(new AllSelection(v.state.doc)).deleteSelection());
      type(v, "after all");
    }
    expect(grouped.state.doc.toJSON()).toEqual(flat.state.doc.toJSON());
    checkDrawing(grouped);
    const [f, g] = editors;
    expect(g.ydoc.getXmlFragment("prosemirror").toString()).toBe(f.ydoc.getXmlFragment("prosemirror").toString());
  });
});

describe("the wrapper holding the caret", { timeout: 30_000 }, () => {
  it("is marked to be drawn, one at a time, without the view reading the mark as an edit", () => {
    const { grouped: view, editors } = pair();
    const marked = () => Array.from(view.dom.querySelectorAll(`.${SELECTED_GROUP_CLASS}`));
    const ydocBefore = editors[1].ydoc.getXmlFragment("prosemirror").toString();
    const drawn = wrappers(view);
    for (const index of [0, 8, 19, 3]) {
      view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, offsets(view)[index] + 1)));
      flush(view);
      expect(marked()).toEqual([(view.nodeDOM(offsets(view)[index]) as HTMLElement).parentElement!.parentElement]);
    }
    expect(editors[1].ydoc.getXmlFragment("prosemirror").toString()).toBe(ydocBefore);
    // Had the view taken the class change for an edit, it would have redrawn the wrappers.
    expect(wrappers(view)).toEqual(drawn);
  });
});
