// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TextSelection } from "prosemirror-state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { doc, makeEditor, p, title, type TestEditor } from "../../testing/harness";
import { pressOnSelectedText, SelectionTooltip } from "./SelectionTooltip";

let ed: TestEditor | null = null;
afterEach(() => {
  cleanup();
  ed?.destroy();
  ed = null;
});

/** "one two three" with "two" selected from `anchor` to `head`, and the toolbar shown. */
function shown(backwards = false) {
  ed = makeEditor(doc(title("T"), p("one two three"), p("next")));
  const { view } = ed;
  vi.spyOn(view, "hasFocus").mockReturnValue(true);
  const start = view.state.doc.child(0).nodeSize + 1 + 4;
  const [anchor, head] = backwards ? [start + 3, start] : [start, start + 3];
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, anchor, head)));
  const outside = document.createElement("button");
  document.body.appendChild(outside);
  render(<SelectionTooltip view={view} host={null} ydoc={ed.ydoc} userPublicId={null} />);
  expect(screen.getByRole("toolbar")).toBeTruthy();
  return { view, outside, end: start + 3 };
}
const range = (ed: TestEditor) => [ed.view.state.selection.from, ed.view.state.selection.to];

describe("selection toolbar presses", () => {
  it.each([false, true])("a press elsewhere collapses the selection to its end (backwards: %s)", (backwards) => {
    const { view, outside, end } = shown(backwards);
    fireEvent.mouseDown(outside);
    expect(view.state.selection.empty).toBe(true);
    expect(view.state.selection.from).toBe(end);
    outside.remove();
  });

  it("keeps the selection for a press on the toolbar, a Shift press and a secondary press", () => {
    const { outside, end } = shown();
    fireEvent.mouseDown(screen.getByLabelText("Bold selection"));
    fireEvent.mouseDown(outside, { shiftKey: true });
    fireEvent.mouseDown(outside, { button: 2 });
    expect(range(ed!)).toEqual([end - 3, end]);
    fireEvent.click(screen.getByLabelText("Bold selection"));
    expect(ed!.view.state.doc.nodeAt(end - 3)!.marks.map((m) => m.type.name)).toEqual(["strong"]);
    outside.remove();
  });

  it.each([
    ["inside the selected text (a drag may start there)", 1, true],
    ["at the selection's edge", 0, false],
    ["in the editor beside the selected text", 5, false],
  ])("a press %s is left to the editor: %s", (_where, offset, leftAlone) => {
    const { view, outside, end } = shown();
    vi.spyOn(view, "posAtCoords").mockReturnValue({ pos: end - 3 + offset, inside: -1, affinity: 1 });
    const press = new MouseEvent("mousedown", { clientX: 1, clientY: 1 });
    Object.defineProperty(press, "target", { value: view.dom });
    expect(pressOnSelectedText(view, press)).toBe(leftAlone);
    expect(pressOnSelectedText(view, Object.defineProperty(new MouseEvent("mousedown"), "target", { value: outside }))).toBe(false);
    outside.remove();
  });
});

describe("commenting from the keyboard", () => {
  it("Ctrl+Alt+M marks the selection with a new pending comment, like the toolbar's button", () => {
    const { view, outside, end } = shown();
    fireEvent.keyDown(view.dom, { key: "µ", code: "KeyM", ctrlKey: true, altKey: true });
    const marks = view.state.doc.nodeAt(end - 3)!.marks;
    expect(marks.map((m) => m.type.name)).toEqual(["comment"]);
    expect(ed!.ydoc.getMap("comment-threads").has(String(marks[0].attrs.commentId))).toBe(true);
    outside.remove();
  });
});
