// @vitest-environment jsdom
import { TextSelection } from "prosemirror-state";
import { afterEach, describe, expect, it } from "vitest";
import { yUndoPluginKey } from "y-prosemirror";
import { code, doc, li, makeEditor, ol, outline, p, placeCursor, press, title, type, ul, type TestEditor } from "./testing/harness";
import { docSchema } from "../document";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

function open(...blocks: Parameters<typeof doc>) {
  ed = makeEditor(doc(title("T"), ...blocks));
  placeCursor(ed.view);
  return ed.view;
}
const body = () => outline(ed!.view.state.doc).replace(/^title\(T\) ?/, "");

describe("keyboard map", () => {
  it.each([
    ["Enter three times leaves a code block", [code("let x = 1|")], ["Enter", "Enter", "Enter"], "codeBlock(let x = 1) paragraph()"],
    ["Enter in an empty item leaves the list", [ul(li(p("a")), li(p("|")))], ["Enter"], "bulletList[listItem[paragraph(a)]] paragraph()"],
    ["Enter splits an item", [ul(li(p("a|b")))], ["Enter"], "bulletList[listItem[paragraph(a)] listItem[paragraph(b)]]"],
    [
      "Enter splits a checkbox item into a new checkbox item",
      [ul(li(docSchema.nodes.checkbox.create({ checked: true }), p("a|")))],
      ["Enter"],
      "bulletList[listItem[checkbox paragraph(a)] listItem[checkbox paragraph()]]",
    ],
    ["Tab in a paragraph inserts a tab at its start", [p("ab|c")], ["Tab"], "paragraph(\tabc)"],
    ["Tab in a list item indents it", [ul(li(p("a")), li(p("b|")))], ["Tab"], "bulletList[listItem[paragraph(a) bulletList[listItem[paragraph(b)]]]]"],
    ["Backspace at an item's start lifts it", [ul(li(p("a")), li(p("|b")))], ["Backspace"], "bulletList[listItem[paragraph(a)]] paragraph(b)"],
    ["Backspace removes a checkbox first", [ul(li(docSchema.nodes.checkbox.create(), p("|a")))], ["Backspace"], "bulletList[listItem[paragraph(a)]]"],
    [
      "Backspace joins an empty paragraph's neighbouring lists",
      [ul(li(p("a"))), p("|"), ul(li(p("b")))],
      ["Backspace"],
      "bulletList[listItem[paragraph(a)] listItem[paragraph(b)]]",
    ],
    ["Backspace joins a paragraph into the list before it", [ul(li(p("a"))), p("|b")], ["Backspace"], "bulletList[listItem[paragraph(ab)]]"],
    ["Delete pulls a following list's first item up", [p("|"), ol(li(p("a")), li(p("b")))], ["Delete"], "paragraph(a) orderedList[listItem[paragraph(b)]]"],
    ["ArrowDown leaves a trailing code block", [code("x|")], ["ArrowDown"], "codeBlock(x) paragraph()"],
    ["ArrowDown leaves a trailing list", [ul(li(p("x|")))], ["ArrowDown"], "bulletList[listItem[paragraph(x)]] paragraph()"],
  ])("%s", (_n, blocks, keys, expected) => {
    const view = open(...(blocks as Parameters<typeof doc>));
    for (const k of keys) press(view, k);
    expect(body()).toBe(expected);
  });

  it("Shift-Tab removes the leading tab; Tab in the title moves to the first block", () => {
    const view = open(p("\tab|"));
    press(view, "Tab", { shift: true });
    expect(body()).toBe("paragraph(ab)");
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 1)));
    press(view, "Tab");
    expect(view.state.selection.$from.parent.type.name).toBe("paragraph");
    expect(view.state.selection.$from.parentOffset).toBe(0);
  });

  it("Shift-Enter breaks the line outside code only", () => {
    const view = open(p("a|b"));
    press(view, "Enter", { shift: true });
    expect(view.state.doc.child(1).childCount).toBe(3);
    ed!.destroy();
    const v2 = open(code("a|b"));
    expect(press(v2, "Enter", { shift: true })).toBe(false);
  });

  it("cut with an empty selection takes the block's text and keeps the block", async () => {
    const view = open(p("keep"), p("cut |me"));
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", { value: { writeText: async (s: string) => void written.push(s) }, configurable: true });
    press(view, "x", { ctrl: true });
    expect(body()).toBe("paragraph(keep) paragraph()");
    expect(written).toEqual(["cut me"]);
  });

  it("marks toggle and undo reverts typing without undoing what came before", () => {
    const view = open(p("|"));
    // Close the group holding the marker's removal; typing makes a new one.
    yUndoPluginKey.getState(view.state)!.undoManager.stopCapturing();
    press(view, "b", { ctrl: true });
    type(view, "bold");
    expect(docSchema.marks.strong.isInSet(view.state.doc.child(1).firstChild!.marks)).toBeTruthy();
    // Typing is grouped by time (70 ms); a loaded machine may split the burst.
    for (let i = 0; i < 4 && view.state.doc.child(1).textContent !== ""; i++) press(view, "z", { ctrl: true });
    expect(view.state.doc.child(1).textContent).toBe("");
    press(view, "y", { ctrl: true });
    expect(view.state.doc.child(1).textContent.length).toBeGreaterThan(0);
  });

  it("no key is handled during composition", () => {
    const view = open(p("|"));
    (view as unknown as { input: { composing: boolean } }).input.composing = true;
    const before = view.state.doc;
    view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", isComposing: true, bubbles: true }));
    expect(view.state.doc.eq(before)).toBe(true);
    type(view, "## ");
    expect(body()).toBe("paragraph(## )");
  });
});
