import { describe, expect, it } from "vitest";
import { b } from "../../document/testing/builders";
import { buildLineMap } from "./lineMap";
import { renderLineListing } from "./listing";
import { resolveLine } from "./resolve";

describe("line listing and line map", () => {
  it("numbers the example document", () => {
    const doc = b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("one")), b.li(b.p("two"), b.ol(b.li(b.p("sub"))))), b.pre("a\nb"));
    expect(renderLineListing(doc)).toBe(
      ["0 | # Plan", "1 | Intro", "2 | - one", "3 | - two", "4 |   1. sub", "  | ```", "5 | a", "6 | b", "  | ```"].join("\n"),
    );
    expect(buildLineMap(doc).map((e) => [e.lineNumber, e.elementType, e.indentLevel, e.nodeIndex])).toEqual([
      [0, "title", 0, 0],
      [1, "block", 0, 1],
      [2, "list-item", 0, 2],
      [3, "list-item", 0, 2],
      [4, "list-item", 1, 2],
      [5, "code-block-line", 0, 3],
      [6, "code-block-line", 1, 3],
    ]);
  });

  it("lists tables, quotes, checkboxes and ordered lists by their own rules", () => {
    const doc = b.doc(
      b.t("T"),
      b.table(b.tr(b.th(b.p("Name")), b.th(b.p())), b.tr(b.td(b.p(b.strong("x")), b.p("y")), b.td(b.p("z")))),
      b.bq(b.p("a"), b.p("b")),
      b.ol({ order: 5 }, b.li(b.cbx(), b.p("done")), b.li(b.p("two", b.br(), "lines"))),
      b.ul(b.li(b.ul(b.li(b.p("only nested"))))),
      b.pre({ language: "py" }, ""),
    );
    expect(renderLineListing(doc)).toBe(
      [
        "0 | # T",
        "1 | | Name |  |",
        "1 | | ---- | - |",
        "2 | | **x** y | z |",
        "3 | > a",
        "3 | > ",
        "3 | > b",
        "4 | 5. [x] done",
        "5 | 6. two<br>lines",
        "6 |   - only nested",
        "  | ```py",
        "7 | ",
        "  | ```",
      ].join("\n"),
    );
    const map = buildLineMap(doc);
    expect(map).toHaveLength(8);
    expect(map[6]).toMatchObject({ elementType: "list-item", indentLevel: 1 });
    // Positions stand for the node of the line.
    expect(doc.nodeAt(map[2].pmFrom)?.type.name).toBe("table_row");
    expect(doc.nodeAt(map[4].pmFrom)?.type.name).toBe("listItem");
    expect(map[7].pmTo - map[7].pmFrom).toBe(doc.child(5).nodeSize);
  });

  it.each([
    [3, 5, 3],
    [-1, 5, 5],
    [-6, 5, 0],
    ["2", 5, 2],
  ])("resolves line %j of %i lines to %i", (raw, n, expected) => {
    expect(resolveLine(raw, n)).toEqual({ line: expected });
  });

  it("rejects lines below -(N+1) and non-integers", () => {
    expect(resolveLine(-7, 5)).toEqual({ error: "Invalid line: -7. Document has 5 line(s), so valid negative indices are -6 to -1." });
    expect(resolveLine(1.5, 5)).toHaveProperty("error");
    expect(resolveLine(undefined, 5)).toHaveProperty("error");
  });
});
