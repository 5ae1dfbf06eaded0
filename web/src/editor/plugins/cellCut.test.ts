// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { CellSelection } from "prosemirror-tables";
import { afterEach, describe, expect, it } from "vitest";
import { docSchema } from "../../document";
import { doc, makeEditor, p, press, title, type TestEditor } from "../testing/harness";

const N = docSchema.nodes;
let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

/** A table from rows of cell texts; the first row is the header. */
function grid(rows: string[][]): PMNode {
  return N.table.create(
    null,
    rows.map((cells, r) =>
      N.table_row.create(
        null,
        cells.map((c) => (r === 0 ? N.table_header : N.table_cell).create(null, p(c))),
      ),
    ),
  );
}

function cellPos(d: PMNode, text: string): number {
  let at = -1;
  d.descendants((n, pos) => {
    if ((n.type === N.table_cell || n.type === N.table_header) && n.textContent === text) at = pos;
    return at < 0;
  });
  if (at < 0) throw new Error(`no cell ${text}`);
  return at;
}

function fakeClipboard() {
  const data = new Map<string, string>();
  return {
    data,
    transfer: { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? "", clearData: () => data.clear() },
  };
}

/** Selects the cells from `a` to `b` and sends a cut event to the editor. */
function cut(a: string, b: string) {
  ed = makeEditor(
    doc(
      title("T"),
      grid([
        ["H1", "H2", "H3"],
        ["a", "b", "c"],
        ["d", "e", "f"],
      ]),
      p("after"),
    ),
  );
  const { view } = ed;
  view.dispatch(view.state.tr.setSelection(CellSelection.create(view.state.doc, cellPos(view.state.doc, a), cellPos(view.state.doc, b))));
  // The keyboard map leaves cells to the native cut event, which carries HTML.
  expect(press(view, "x", { ctrl: true })).toBe(false);
  const clip = fakeClipboard();
  const event = new Event("cut", { bubbles: true, cancelable: true });
  Object.defineProperty(event, "clipboardData", { value: clip.transfer });
  view.dom.dispatchEvent(event);
  expect(event.defaultPrevented).toBe(true);
  const table = view.state.doc.child(1);
  const rows =
    table.type === N.table
      ? Array.from({ length: table.childCount }, (_, r) => Array.from({ length: table.child(r).childCount }, (_, c) => table.child(r).child(c).textContent))
      : null;
  return { html: clip.data.get("text/html") ?? "", text: clip.data.get("text/plain"), rows, blocks: view.state.doc.childCount };
}

describe("cutting selected cells", () => {
  it("copies a block of cells as HTML and a tab grid, and empties them", () => {
    const r = cut("b", "f");
    expect(r.text).toBe("b\tc\ne\tf");
    expect(r.html).toMatch(/<table/);
    expect(r.html).toMatch(/>b<.*>c<.*>e<.*>f</s);
    expect(r.html).not.toMatch(/>a<|>d<|H1/);
    expect(r.rows).toEqual([
      ["H1", "H2", "H3"],
      ["a", "", ""],
      ["d", "", ""],
    ]);
  });

  it.each([
    [
      "a whole row removes the row",
      "a",
      "c",
      "a\tb\tc",
      [
        ["H1", "H2", "H3"],
        ["d", "e", "f"],
      ],
    ],
    [
      "a whole column removes the column",
      "H2",
      "e",
      "H2\nb\ne",
      [
        ["H1", "H3"],
        ["a", "c"],
        ["d", "f"],
      ],
    ],
  ])("%s", (_name, a, b, text, rows) => {
    const r = cut(a, b);
    expect(r.text).toBe(text);
    expect(r.rows).toEqual(rows);
  });

  it("every cell removes the table and keeps the text around it", () => {
    const r = cut("H1", "f");
    expect(r.text).toBe("H1\tH2\tH3\na\tb\tc\nd\te\tf");
    expect(r.rows).toBeNull();
    expect(ed!.view.state.doc.child(1).textContent).toBe("after");
  });
});
