// @vitest-environment jsdom
import { Slice, Fragment } from "prosemirror-model";
import { afterEach, describe, expect, it, vi } from "vitest";
import { code, doc, makeEditor, p, title, type TestEditor } from "../testing/harness";
import { codeHighlightKey, DETECTIONS_PER_STEP, highlightTokens } from "./codeHighlight";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
  vi.restoreAllMocks();
});

const snippet = (i: number) => `let value${i} = compute(${i});\nreturn value${i} * 2;`;
const blocks = (n: number, from = 0) => Array.from({ length: n }, (_, i) => code(snippet(from + i)));

/**
 * Per code block in document order: whether it is coloured, and whether every
 * coloured span starts and ends on a word's edge (a span shifted by a wrong
 * position cuts words).
 */
function colouring(view: TestEditor["view"]) {
  const word = /\w/;
  return [...view.dom.querySelectorAll("pre")].map((pre) => {
    const text = pre.textContent ?? "";
    let coloured = false;
    let right = true;
    let offset = 0;
    const walk = (node: Node) => {
      if (node.nodeType === 3) return void (offset += node.textContent!.length);
      const el = node as Element;
      const start = offset;
      node.childNodes.forEach(walk);
      if (![...el.classList].some((c) => c.startsWith("hljs-"))) return;
      coloured = true;
      const cuts = (at: number) => at > 0 && at < text.length && word.test(text[at - 1]) && word.test(text[at]);
      if (cuts(start) || cuts(offset)) right = false;
    };
    pre.childNodes.forEach(walk);
    return { coloured, right };
  });
}

async function settle(view: TestEditor["view"]) {
  for (let i = 0; i < 100 && codeHighlightKey.getState(view.state)!.waiting; i++) await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
}

describe("code colouring of many blocks", () => {
  it("colours the blocks nearest the caret at once and the rest in later steps", async () => {
    const n = DETECTIONS_PER_STEP * 3;
    ed = makeEditor(doc(title(), p("above"), ...blocks(n)));
    const first = colouring(ed.view);
    expect(first.filter((b) => b.coloured)).toHaveLength(DETECTIONS_PER_STEP);
    expect(first.slice(0, DETECTIONS_PER_STEP).every((b) => b.coloured)).toBe(true);
    await settle(ed.view);
    expect(colouring(ed.view)).toEqual(Array.from({ length: n }, () => ({ coloured: true, right: true })));
  });

  it("colours every block of one large insertion, each at its own text", async () => {
    ed = makeEditor(doc(title(), p("start"), code("let kept = 1;"), p("end")));
    const n = DETECTIONS_PER_STEP * 2 + 5;
    const { view } = ed;
    view.dispatch(view.state.tr.replace(9, 9, new Slice(Fragment.fromArray(blocks(n, 100)), 0, 0)));
    await settle(view);
    const after = colouring(view);
    expect(after).toHaveLength(n + 1);
    expect(after.every((b) => b.coloured && b.right)).toBe(true);
    // Typing into a coloured block keeps its language and colours at once.
    const pre = view.state.doc.child(2);
    view.dispatch(view.state.tr.insertText(" let", 3 + pre.nodeSize - 2 + 7));
    expect(colouring(view).every((b) => b.coloured && b.right)).toBe(true);
  });

  it("ends with the colours each block has alone, whatever it was inserted beside", async () => {
    const python = "def area(r):\n    return 3.14 * r * r";
    ed = makeEditor(doc(title(), p("start"), code(python), p("end")));
    const { view } = ed;
    const at = view.state.doc.child(0).nodeSize + view.state.doc.child(1).nodeSize;
    view.dispatch(view.state.tr.insert(at, Fragment.fromArray(blocks(DETECTIONS_PER_STEP + 5))));
    await settle(view);
    const set = codeHighlightKey.getState(view.state)!.set;
    const spans = (from: number, to: number) =>
      set
        .find(from, to)
        .map((d) => ({ from: d.from - from - 1, to: d.to - from - 1, cls: (d as unknown as { type: { attrs: { class: string } } }).type.attrs.class }));
    view.state.doc.forEach((node, pos) => {
      if (node.type !== node.type.schema.nodes.codeBlock) return;
      const alone = highlightTokens(node.textContent).tokens;
      expect(alone.length).toBeGreaterThan(0);
      expect(spans(pos, pos + node.nodeSize).sort((a, b) => a.from - b.from)).toEqual(alone);
    });
  });

  it("colours the next batch only after the following frame", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((f) => frames.push(f));
    ed = makeEditor(doc(title(), p("above"), ...blocks(DETECTIONS_PER_STEP * 2)));
    const coloured = () => colouring(ed!.view).filter((b) => b.coloured).length;
    const tick = () => new Promise((r) => setTimeout(r, 0));
    await tick();
    expect(coloured()).toBe(DETECTIONS_PER_STEP);
    frames.splice(0).forEach((f) => f(performance.now()));
    await tick();
    expect(coloured()).toBe(DETECTIONS_PER_STEP * 2);
  });
});
