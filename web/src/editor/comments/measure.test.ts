// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { measureAnchors, onSkippedContentShown } from "./measure";

// jsdom lays nothing out: boxes and the browser's skipping are given per element.
function box(el: Element, top: number, height = 20) {
  el.getBoundingClientRect = vi.fn(() => ({ top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) }));
}
function skipping(el: Element, skipped: boolean) {
  el.checkVisibility = (options?: CheckVisibilityOptions) => !(skipped && options?.contentVisibilityAuto);
}

/**
 * An editor of two wrappers of four paragraphs; a comment mark in paragraphs 1
 * and 6 (wrapper A drawn at 0, wrapper B skipped at 1000, 400 high).
 */
function page() {
  const column = document.createElement("div");
  column.className = "editor-column-inner";
  const editor = column.appendChild(document.createElement("div"));
  const wrappers = [0, 1].map(() => editor.appendChild(document.createElement("div")));
  const marks: HTMLElement[] = [];
  for (let i = 0; i < 8; i++) {
    const p = wrappers[i >> 2].appendChild(document.createElement("p"));
    if (i === 1 || i === 6) {
      const mark = p.appendChild(document.createElement("span"));
      mark.className = "comment-mark";
      mark.dataset.commentId = `t${i}`;
      marks.push(mark);
    }
  }
  box(column, -50);
  box(editor, 0);
  box(wrappers[0], 0, 400);
  box(wrappers[1], 1000, 400);
  box(marks[0], 130);
  box(marks[1], 9999);
  const all = [column, editor, ...wrappers, ...wrappers.flatMap((w) => [...w.querySelectorAll("*")])];
  for (const el of all) skipping(el, wrappers[1].contains(el) && el !== wrappers[1]);
  return { column, editor, wrappers, marks };
}

describe("measureAnchors", () => {
  it("measures anchors the browser draws and places skipped ones by their block's share of the skipped box, without reading their boxes", () => {
    const { editor, marks } = page();
    const tops = measureAnchors(editor, ["t1", "t6"]);
    // Column offset 50 (the editor sits 50 below the column's top).
    expect(tops.get("t1")).toBe(130 + 50);
    // Paragraph 6 is the third of wrapper B's four children: 1000 + 2/4 × 400.
    expect(tops.get("t6")).toBe(1200 + 50);
    expect(marks[1].getBoundingClientRect).not.toHaveBeenCalled();
  });

  it("measures every anchor where the browser cannot tell what it skips", () => {
    const { editor, column } = page();
    for (const el of [column, ...column.querySelectorAll("*")]) (el as Partial<Element>).checkVisibility = undefined;
    expect(measureAnchors(editor, ["t6"]).get("t6")).toBe(9999 + 50);
  });
});

describe("onSkippedContentShown", () => {
  const event = (skipped: boolean) => Object.assign(new Event("contentvisibilityautostatechange"), { skipped });

  it("calls back when skipped content holding an anchor is drawn, and only then", () => {
    const { editor, wrappers } = page();
    const shown = vi.fn();
    const off = onSkippedContentShown(editor, shown);
    wrappers[1].dispatchEvent(event(true));
    expect(shown).not.toHaveBeenCalled();
    wrappers[1].dispatchEvent(event(false));
    expect(shown).toHaveBeenCalledTimes(1);
    const plain = editor.appendChild(document.createElement("div"));
    plain.dispatchEvent(event(false));
    expect(shown).toHaveBeenCalledTimes(1);
    off();
    wrappers[1].dispatchEvent(event(false));
    expect(shown).toHaveBeenCalledTimes(1);
  });
});
