// @vitest-environment jsdom
// Malformed tables are repaired after any change that reaches them, however it
// reaches them; a change elsewhere leaves the tables' repair alone.
import type { Node as PMNode } from "prosemirror-model";
import { TableMap } from "prosemirror-tables";
import { afterEach, describe, expect, it } from "vitest";
import { docSchema } from "../../document";
import { doc, li, makeEditor, p, title, ul, type TestEditor } from "../testing/harness";
import { mayChangeTables } from "./tableEditing";

const N = docSchema.nodes;
let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

/** A table from rows of cell texts (rows may be short). */
const grid = (rows: string[][]): PMNode =>
  N.table.create(
    null,
    rows.map((cells) =>
      N.table_row.create(
        null,
        cells.map((c) => N.table_cell.create(null, p(c))),
      ),
    ),
  );

function tableIn(d: PMNode): { node: PMNode; pos: number } {
  let found: { node: PMNode; pos: number } | null = null;
  d.descendants((node, pos) => {
    if (!found && node.type === N.table) found = { node, pos };
    return !found;
  });
  if (!found) throw new Error("no table");
  return found;
}

/** The position where the first text holding `text` starts. */
function textPos(d: PMNode, text: string): number {
  let at = -1;
  d.descendants((n, pos) => {
    if (at < 0 && n.isText && n.text!.includes(text)) at = pos;
    return at < 0;
  });
  return at;
}

describe("table repair", () => {
  const start = () =>
    doc(
      title("T"),
      p("before"),
      grid([
        ["a", "b"],
        ["c", "d"],
      ]),
      p("after"),
      ul(li(p("item"))),
    );

  it.each([
    ["a malformed table inserted", (d: PMNode) => ({ at: d.content.size, node: grid([["x", "y"], ["z"]]) })],
    ["a malformed table inside a list item", (d: PMNode) => ({ at: textPos(d, "item") + 4, node: grid([["x"], ["y", "z"]]) })],
  ])("%s is made whole", (_name, where) => {
    ed = makeEditor(start());
    const { view } = ed;
    const { at, node } = where(view.state.doc);
    view.dispatch(view.state.tr.insert(at, node));
    let last: PMNode | null = null;
    view.state.doc.descendants((n) => {
      if (n.type === N.table) last = n;
    });
    const found = last as PMNode | null;
    expect(found).not.toBeNull();
    expect(TableMap.get(found!).problems ?? null).toBeNull();
  });

  it("repairs a table broken by an attribute change, which maps no range", () => {
    ed = makeEditor(start());
    const { view } = ed;
    const { pos } = tableIn(view.state.doc);
    // The first cell spans two columns: the first row is now wider than the second.
    view.dispatch(view.state.tr.setNodeAttribute(pos + 2, "colspan", 2));
    const table = tableIn(view.state.doc).node;
    expect(TableMap.get(table).problems ?? null).toBeNull();
    expect(table.child(1).childCount).toBe(3);
  });

  it.each([
    ["typing in a paragraph", (d: PMNode) => ({ from: textPos(d, "before"), text: "x" }), false],
    ["typing in a list", (d: PMNode) => ({ from: textPos(d, "item"), text: "x" }), false],
    ["typing in a cell", (d: PMNode) => ({ from: textPos(d, "c"), text: "x" }), true],
    ["typing at the end of the block before the table", (d: PMNode) => ({ from: textPos(d, "before") + 6, text: "x" }), false],
  ])("%s", (_name, where, expected) => {
    ed = makeEditor(start());
    const { view } = ed;
    const { from, text } = where(view.state.doc);
    expect(mayChangeTables(view.state.tr.insertText(text, from))).toBe(expected);
  });
});
