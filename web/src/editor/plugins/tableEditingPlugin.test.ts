import { Fragment, type Node as PMNode } from "prosemirror-model";
import { EditorState, type Transaction } from "prosemirror-state";
import { describe, expect, it } from "vitest";
import { docSchema } from "../../document";
import { doc, p, title } from "../testing/harness";
import { tableChanged, tableEditingPlugin } from "./tableEditingPlugin";

const N = docSchema.nodes;
const cell = (text: string, attrs: Record<string, unknown> = {}) => N.table_cell.create(attrs, p(text));
const row = (...cells: PMNode[]) => N.table_row.create(null, cells);
const table = (...rows: PMNode[]) => N.table.create(null, rows);
const paragraphs = (n: number) => Array.from({ length: n }, (_, i) => p(`para ${i}`));

// title(0..2) p "before"(3..11) table(11..) p "after"
const base = doc(title("T"), p("before"), table(row(cell("a"), cell("b")), row(cell("c"), cell("d"))), p("after"));
const tablePos = 11;
const afterPos = tablePos + base.child(2).nodeSize;

describe("which changes reach a table", () => {
  it.each<[string, (s: EditorState) => Transaction, boolean]>([
    ["typing in a paragraph", (s) => s.tr.insertText("x", 5), false],
    ["many blocks inserted after the table", (s) => s.tr.insert(s.doc.content.size, Fragment.fromArray(paragraphs(200))), false],
    ["typing in a cell", (s) => s.tr.insertText("x", tablePos + 4), true],
    ["a row deleted", (s) => s.tr.delete(tablePos + 1, tablePos + 1 + s.doc.child(2).child(0).nodeSize), true],
    ["a cell's attribute set", (s) => s.tr.setNodeAttribute(tablePos + 2, "colspan", 2), true],
    ["a table inserted", (s) => s.tr.insert(3, table(row(cell("z")))), true],
    ["a copy of the table inserted after it", (s) => s.tr.insert(afterPos, s.doc.child(2)), true],
    [
      "a copy of the table and its paragraphs inserted after them",
      (s) => s.tr.insert(s.doc.content.size, Fragment.fromArray([s.doc.child(1), s.doc.child(2), s.doc.child(3)])),
      true,
    ],
  ])("%s: %s", (_, change, expected) => {
    const state = EditorState.create({ doc: base });
    expect(tableChanged(state.doc, change(state).doc)).toBe(expected);
  });
});

describe("table repair", () => {
  const state = () => EditorState.create({ doc: base, plugins: [tableEditingPlugin({ allowTableNodeSelection: false })] });
  const widths = (d: PMNode) => {
    const out: number[][] = [];
    d.descendants((n) => {
      if (n.type === N.table) out.push(Array.from({ length: n.childCount }, (_, i) => n.child(i).childCount));
      return n.type !== N.table;
    });
    return out;
  };
  // A row one cell short, inserted alone and inside an insertion too large for the library's own matching.
  const broken = table(row(cell("1"), cell("2")), row(cell("3")));

  it.each([
    ["alone", [broken]],
    ["among many blocks", [...paragraphs(100), broken, ...paragraphs(100)]],
  ])("repairs a broken table inserted %s", (_, blocks) => {
    const s = state();
    const next = s.apply(s.tr.insert(afterPos, Fragment.fromArray(blocks)));
    expect(widths(next.doc)).toEqual([
      [2, 2],
      [2, 2],
    ]);
  });
});
