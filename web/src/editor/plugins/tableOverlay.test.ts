// @vitest-environment jsdom
import { TextSelection } from "prosemirror-state";
import { CellSelection } from "prosemirror-tables";
import { afterEach, describe, expect, it } from "vitest";
import { table3x3 } from "../menus/blockCommands";
import { doc, makeEditor, p, title, type TestEditor } from "../testing/harness";
import { insertLine, selectAllCells, selectLine } from "./tableOverlay";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

function inTable() {
  ed = makeEditor(doc(title("T"), table3x3(), p("after")));
  const { view } = ed;
  view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(view.state.doc.child(0).nodeSize + 4))));
  return view;
}
const cellCount = (sel: unknown) => {
  let n = 0;
  (sel as CellSelection).forEachCell(() => n++);
  return n;
};

describe("table controls", () => {
  it("select rows and columns, extend a row selection with Shift, and select every cell", () => {
    const view = inTable();
    view.dispatch(selectLine(view.state, "row", 1)!);
    expect((view.state.selection as CellSelection).isRowSelection()).toBe(true);
    expect(cellCount(view.state.selection)).toBe(3);
    view.dispatch(selectLine(view.state, "row", 2, true)!);
    expect(cellCount(view.state.selection)).toBe(6);
    view.dispatch(selectLine(view.state, "col", 0)!);
    expect((view.state.selection as CellSelection).isColSelection()).toBe(true);
    view.dispatch(selectAllCells(view.state)!);
    expect(cellCount(view.state.selection)).toBe(9);
  });

  it("insert a row or column after a given one and keep the cursor in text", () => {
    const view = inTable();
    view.dispatch(insertLine(view.state, "row", 0)!);
    view.dispatch(insertLine(view.state, "col", 2)!);
    const table = view.state.doc.child(1);
    expect(table.childCount).toBe(4);
    expect(table.child(0).childCount).toBe(4);
    expect(view.state.selection).toBeInstanceOf(TextSelection);
    expect(view.state.selection.$from.parent.type.name).toBe("paragraph");
  });
});
