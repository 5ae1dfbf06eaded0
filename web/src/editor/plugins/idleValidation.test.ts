// @vitest-environment jsdom
// Idle validation checks a document against the last one that passed; what it
// reports must be what a check of the whole document reports.
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { docSchema, validateDoc } from "../../document";
import { doc, li, p, title, ul } from "../testing/harness";
import { idleValidationPlugin } from "./behaviours";

const N = docSchema.nodes;
let view: EditorView | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  view?.destroy();
  view = null;
  vi.useRealTimers();
});

function mount(reports: string[]): EditorView {
  const start = doc(title("T"), ul(li(p("one"))), p("between"), ul(li(p("three"))), ...Array.from({ length: 30 }, (_, i) => p(`block ${i}`)));
  const state = EditorState.create({ doc: start, plugins: [idleValidationPlugin(800, (m) => reports.push(m))] });
  return (view = new EditorView(document.createElement("div"), { state }));
}

/** The position of the top-level block `index`. */
const at = (v: EditorView, index: number) => {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += v.state.doc.child(i).nodeSize;
  return pos;
};

describe("idle validation", () => {
  it("reports nothing while typing, and once, after the pause, what a full check finds", () => {
    const reports: string[] = [];
    const v = mount(reports);
    v.dispatch(v.state.tr.insertText("x", at(v, 5) + 1));
    vi.advanceTimersByTime(800);
    expect(reports).toEqual([]);
    // Two lists side by side (the paragraph between them removed), far from the last edit.
    v.dispatch(v.state.tr.delete(at(v, 2), at(v, 3)));
    v.dispatch(v.state.tr.insertText("y", at(v, 20) + 1));
    vi.advanceTimersByTime(799);
    expect(reports).toEqual([]);
    vi.advanceTimersByTime(1);
    const full = validateDoc(v.state.doc);
    expect(full).not.toBeNull();
    expect(reports).toEqual([full!.message]);
  });

  it("keeps reporting a fault the edits since the last valid document left, until it is repaired", () => {
    const reports: string[] = [];
    const v = mount(reports);
    v.dispatch(v.state.tr.insert(at(v, 2), ul(li(p("two")))));
    vi.advanceTimersByTime(800);
    expect(reports).toHaveLength(1);
    // An edit elsewhere: the fault is still there.
    v.dispatch(v.state.tr.insertText("z", at(v, 10) + 1));
    vi.advanceTimersByTime(800);
    expect(reports).toHaveLength(2);
    v.dispatch(v.state.tr.insert(at(v, 2), N.paragraph.create()));
    vi.advanceTimersByTime(800);
    expect(validateDoc(v.state.doc)).toBeNull();
    expect(reports).toHaveLength(2);
  });
});
