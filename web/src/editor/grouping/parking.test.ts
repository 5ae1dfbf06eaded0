// @vitest-environment jsdom
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { doc, h, makeEditor, p, press, title, type TestEditor } from "../testing/harness";
import { BLOCK_GROUP_CLASS, GROUP_BODY_CLASS } from "./blockGroups";
import { GROUPS_SHOWN_EVENT, PARKED_GROUP_CLASS, parkedWrappers } from "./parking";
import type { GroupLimits } from "./regroup";
import { measureAnchors } from "../../comments/model/measure";
import { seeds, withSeed } from "../../document/testing/seeded";
import { FakeObserver, installFakeObserver } from "../testing/fakeIntersectionObserver";

const SMALL: GroupLimits = { size: 3, max: 6, min: 2 };
const open: TestEditor[] = [];
let uninstall = () => {};
beforeEach(() => {
  uninstall = installFakeObserver();
});
afterEach(() => {
  open.splice(0).forEach((e) => e.destroy());
  uninstall();
});

function long(paragraphs = 60) {
  const blocks = [title("Long"), h(2, "Section", "s1")];
  for (let i = 0; i < paragraphs; i++) blocks.push(p(`para ${i}`));
  const e = makeEditor(doc(...blocks), { blockGroups: SMALL });
  open.push(e);
  return e.view;
}

const wrappers = (view: EditorView) => Array.from(view.dom.querySelectorAll<HTMLElement>(`:scope > .${BLOCK_GROUP_CLASS}`));
const inPage = (view: EditorView) => wrappers(view).map((w) => w.querySelector(`:scope > .${GROUP_BODY_CLASS}`) !== null);
const shownText = (view: EditorView) =>
  Array.from(view.dom.querySelectorAll(`.${GROUP_BODY_CLASS} > *`))
    .map((e) => e.textContent)
    .join("|");
const allText = (view: EditorView) => {
  const out: string[] = [];
  view.state.doc.forEach((n) => out.push(n.textContent));
  return out.join("|");
};
const observer = () => FakeObserver.all[0];
const offsetOf = (view: EditorView, text: string) => {
  let at = -1;
  view.state.doc.forEach((n, off) => {
    if (n.textContent === text) at = off;
  });
  return at;
};

describe("wrappers far off screen", () => {
  it("open parked, all but those around the caret, and come back as they near the screen", () => {
    const view = long();
    expect(wrappers(view).length).toBeGreaterThan(8);
    // Only the caret's wrapper and its neighbour are in the page until the observer reports.
    expect(inPage(view).filter(Boolean).length).toBeLessThanOrEqual(3);
    expect(inPage(view)[0]).toBe(true);
    const ws = wrappers(view);
    let shown = 0;
    view.dom.addEventListener(GROUPS_SHOWN_EVENT, () => shown++);
    observer().report((el) => ws.indexOf(el as HTMLElement) < 4);
    expect(inPage(view)).toEqual(ws.map((_, i) => i < 4));
    expect(shown).toBe(1);
    // Everything near: the page holds every block, in order, as the document has them.
    observer().report(() => true);
    expect(shownText(view)).toBe(allText(view));
    expect(parkedWrappers(view.dom)).toEqual([]);
  });

  it("leave the page when the screen moves away, keeping their height, and take edits made meanwhile", () => {
    const view = long();
    observer().report(() => true);
    const ws = wrappers(view);
    observer().report((el) => ws.indexOf(el as HTMLElement) < 2);
    const far = ws[6];
    expect(far.classList.contains(PARKED_GROUP_CLASS)).toBe(true);
    expect(far.childNodes.length).toBe(0);
    expect(far.style.height).toMatch(/px$/);
    // The agent or a peer edits a block in a parked wrapper: the view updates it out of the page.
    const at = offsetOf(view, "para 30");
    view.dispatch(view.state.tr.insertText(" edited", at + 1 + "para 30".length));
    observer().report(() => true);
    expect(far.classList.contains(PARKED_GROUP_CLASS)).toBe(false);
    expect(far.style.height).toBe("");
    expect(shownText(view)).toBe(allText(view));
    expect(shownText(view)).toContain("para 30 edited");
  });

  it("come back before the view writes a selection into them", () => {
    const view = long();
    view.focus();
    observer().report((el) => wrappers(view).indexOf(el as HTMLElement) < 2);
    const at = offsetOf(view, "para 50") + 3;
    const parkedBefore = wrappers(view).filter((w) => w.classList.contains(PARKED_GROUP_CLASS)).length;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
    const sel = getSelection()!;
    expect(view.dom.contains(sel.focusNode)).toBe(true);
    expect(view.posAtDOM(sel.focusNode!, sel.focusOffset)).toBe(at);
    // The caret's wrapper and the ones either side, so the arrows can leave it.
    const withCaret = wrappers(view).findIndex((w) => w.contains(sel.focusNode));
    expect(inPage(view).slice(withCaret - 1, withCaret + 2)).toEqual([true, true, true]);
    expect(wrappers(view).filter((w) => w.classList.contains(PARKED_GROUP_CLASS)).length).toBeLessThan(parkedBefore);
    // Ctrl+End goes to the document's end, parked or not.
    observer().report((el) => wrappers(view).indexOf(el as HTMLElement) < 2);
    expect(press(view, "End", { ctrl: true })).toBe(true);
    expect(view.state.selection.head).toBe(view.state.doc.content.size - 1);
    expect(view.dom.contains(getSelection()!.focusNode)).toBe(true);
    expect(press(view, "Home", { ctrl: true, shift: true })).toBe(true);
    expect([view.state.selection.from, view.state.selection.to]).toEqual([1, view.state.doc.content.size - 1]);
  });

  it("stay out of the page while folded and come back parked beyond the first screen on unfold", () => {
    const view = long(80);
    observer().report(() => true);
    view.dispatch(view.state.tr.setMeta("headingCollapseToggle", "s1"));
    expect(shownText(view)).toBe("Long|Section");
    view.dispatch(view.state.tr.setMeta("headingCollapseToggle", "s1"));
    const shown = inPage(view);
    expect(shown.slice(0, 3)).toEqual([true, true, true]);
    expect(shown.filter((s) => !s).length).toBeGreaterThan(5);
    observer().report(() => true);
    expect(shownText(view)).toBe(allText(view));
  });

  it("take no press as one below the document's last block", () => {
    const view = long();
    observer().report((el) => wrappers(view).indexOf(el as HTMLElement) < 2);
    const before = view.state.doc.childCount;
    const press = new MouseEvent("mousedown", { button: 0, clientY: 400, bubbles: true, cancelable: true });
    view.dom.querySelector("p")!.dispatchEvent(press);
    expect(view.state.doc.childCount).toBe(before);
  });

  it("give the comment panel their top for the marks they hold", () => {
    const view = long();
    observer().report(() => true);
    const at = offsetOf(view, "para 40");
    const mark = view.state.schema.marks.comment?.create({ commentId: "c1" }) ?? null;
    if (!mark) throw new Error("the schema has no comment mark");
    view.dispatch(view.state.tr.addMark(at + 1, at + 5, mark));
    observer().report((el) => wrappers(view).indexOf(el as HTMLElement) < 2);
    expect(parkedWrappers(view.dom).some((w) => w.body.querySelector(".comment-mark"))).toBe(true);
    expect(measureAnchors(view.dom, ["c1"]).has("c1")).toBe(true);
  });

  it("give the comment panel their top for threads in blocks never drawn", () => {
    const view = long();
    const at = offsetOf(view, "para 40");
    view.dispatch(view.state.tr.addMark(at + 1, at + 5, view.state.schema.marks.comment.create({ commentId: "c2" })));
    const holder = parkedWrappers(view.dom).find((w) => w.undrawn?.()?.some((b) => b.textContent === "para 40"));
    expect(holder?.body.childNodes.length).toBe(0);
    expect(measureAnchors(view.dom, ["c2"]).has("c2")).toBe(true);
    // Drawn when it nears the screen, with the thread's mark in it.
    observer().report(() => true);
    expect(holder?.undrawn?.()).toBeNull();
    expect(holder?.body.querySelector('.comment-mark[data-comment-id="c2"]')).not.toBeNull();
  });

  it.each(seeds(4))("keep the page true to the document through seeded edits, moves, folds and scrolling (seed %i)", (seed) =>
    withSeed(seed, (random) => {
      const view = long(120);
      view.focus();
      const inPageAsState = (label: string) => {
        for (const w of wrappers(view)) {
          const folded = w.classList.contains("tessel-block-group-folded");
          const parked = w.classList.contains(PARKED_GROUP_CLASS);
          expect(w.querySelector(`:scope > .${GROUP_BODY_CLASS}`) !== null, label).toBe(!folded && !parked);
        }
        // The selection's ends are drawn, and the page's selection reads back as the editor's.
        const sel = getSelection()!;
        if (sel.focusNode && view.state.selection.empty) {
          expect(view.dom.contains(sel.focusNode), label).toBe(true);
          expect(view.posAtDOM(sel.focusNode, sel.focusOffset), label).toBe(view.state.selection.head);
        }
      };
      for (let step = 0; step < 80; step++) {
        const doc = view.state.doc;
        const offs: number[] = [];
        doc.forEach((_, off) => offs.push(off));
        const at = random.int(offs.length);
        const block = doc.child(at);
        const move = random.int(6);
        let label = `step ${step}`;
        if (move === 0) {
          const ws = wrappers(view);
          const from = random.int(ws.length);
          const span = 1 + random.int(4);
          observer().report((el) => {
            const i = ws.indexOf(el as HTMLElement);
            return i >= from && i < from + span;
          });
          label += ": scrolled";
        } else if (move === 1 && block.isTextblock) {
          view.dispatch(view.state.tr.insertText("w", offs[at] + 1 + random.int(block.content.size + 1)));
          label += ": typed far or near";
        } else if (move === 2 && block.type.name === "paragraph" && block.content.size > 2) {
          view.dispatch(view.state.tr.split(offs[at] + 2));
          label += ": split";
        } else if (move === 3 && offs.length > 20 && at > 2) {
          view.dispatch(view.state.tr.delete(offs[at], offs[at] + block.nodeSize));
          label += ": removed a block";
        } else if (move === 4 && block.isTextblock) {
          view.dispatch(view.state.tr.setSelection(TextSelection.create(doc, offs[at] + 1)));
          const w = (view.nodeDOM(offs[at]) as HTMLElement).parentElement?.parentElement;
          label += `: caret moved into block ${at} (wrapper ${w ? w.className : "none: out of the page"})`;
        } else if (move === 5) {
          view.dispatch(view.state.tr.setMeta("headingCollapseToggle", "s1"));
          label += ": fold toggled";
        }
        inPageAsState(label);
      }
      // Unfolded and all near: the page holds the whole document, in order.
      if (wrappers(view).some((w) => w.classList.contains("tessel-block-group-folded"))) view.dispatch(view.state.tr.setMeta("headingCollapseToggle", "s1"));
      observer().report(() => true);
      expect(shownText(view)).toBe(allText(view));
    }),
  );
});
