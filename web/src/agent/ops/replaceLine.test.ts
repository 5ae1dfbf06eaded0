// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { b } from "../../document/testing/builders";
import { harnesses, plainJSON } from "../testing/harness";
import { replaceLine } from "./replaceLine";

const simple = () => b.doc(b.t("Plan"), b.p("Intro"), b.p("Middle"), b.p("End"));
const both = ["view", "headless"] as const;

describe("replace_line in both modes", () => {
  it.each(both)("%s: blank markup leaves an empty paragraph", (mode) => {
    const h = harnesses[mode](simple());
    expect(replaceLine(h.ctx(), { markup: "   ", format: "md", line: 2 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("Intro"), b.p(), b.p("End")))).toBe(true);
  });

  it.each(both)("%s: a range with endLine, and line N inserts", (mode) => {
    const h = harnesses[mode](simple());
    expect(replaceLine(h.ctx(), { markup: "One", format: "md", line: 1, endLine: -3 })).toEqual({ success: true });
    expect(replaceLine(h.ctx(), { markup: "Tail", format: "md", line: 3 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("One"), b.p("End"), b.p("Tail")))).toBe(true);
  });

  it.each(both)("%s: line 0 with a title replaces the title", (mode) => {
    const h = harnesses[mode](simple());
    expect(replaceLine(h.ctx(), { markup: "# Other", format: "md", line: 0 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Other"), b.p("Intro"), b.p("Middle"), b.p("End")))).toBe(true);
  });

  it.each([
    ["view", { markup: "x", line: 2, endLine: 1 }, "Invalid range: endLine (1) must be >= line (2)."],
    ["view", { markup: "x", line: 5 }, "Invalid line: 5. Document has 4 line(s), so valid line numbers are 0 to 3."],
    ["headless", { markup: "x", line: 5 }, "Invalid line: 5. Document has 4 line(s), so valid lines are 0 to 3."],
    ["view", { markup: "x", line: 1, endLine: 4 }, "Invalid endLine: 4. Document has 4 line(s), so valid line numbers are 0 to 3."],
    ["headless", { markup: "x", line: 1, endLine: 4 }, "Invalid endLine: 4. Document has 4 line(s), so valid lines are 0 to 3."],
    ["headless", { markup: "$x$", format: "md", line: 1 }, "Failed to deserialize HTML: Unsupported HTML element: <equation-inline>."],
  ] as const)("%s: refuses %j", (mode, args, error) => {
    const h = harnesses[mode](simple());
    const r = replaceLine(h.ctx(), args);
    expect(r.success).toBe(false);
    expect((r as { error: string }).error.startsWith(error)).toBe(true);
    expect(h.doc().eq(simple())).toBe(true);
  });
});

describe.each(both)("replace_line by line kind, %s mode", (mode) => {
  const nested = () => b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("x\ny\nz"));

  it.each([
    [
      "list item keeps its nested list",
      nested(),
      { markup: "B", format: "md", line: 3 },
      b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("a")), b.li(b.p("B"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("x\ny\nz")),
    ],
    [
      "list items replaced by list content; kept list goes to the last new item",
      nested(),
      { markup: "- n1\n- n2", format: "md", line: 2, endLine: 3 },
      b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("n1")), b.li(b.p("n2"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("x\ny\nz")),
    ],
    [
      "code lines",
      nested(),
      { markup: "Y1\nY2", format: "md", line: 7, endLine: 8 },
      b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("x\nY1\nY2")),
    ],
    // Code is text, not Markdown: a heading mark, a list marker or a stray fence stay as written.
    [
      "code line written raw",
      nested(),
      { markup: "# comment *x*", format: "md", line: 6 },
      b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("# comment *x*\ny\nz")),
    ],
    [
      "code lines written raw",
      nested(),
      { markup: "- a\n```", format: "md", line: 8 },
      b.doc(b.t("T"), b.p("p"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))), b.pre("x\ny\n- a\n```")),
    ],
    [
      "a table row by a pipe row",
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("a"))), b.tr(b.td(b.p("b"))))),
      { markup: "| new |", format: "md", line: 2 },
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("new"))), b.tr(b.td(b.p("b"))))),
    ],
    [
      "a table split around other content",
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("a"))), b.tr(b.td(b.p("b"))))),
      { markup: "between", format: "md", line: 2 },
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h")))), b.p("between"), b.table(b.tr(b.td(b.p("b"))))),
    ],
    [
      // The listing shows every paragraph of an item under its line, so the line stands for all of them.
      "a list item line stands for all its paragraphs, and keeps its nested list",
      b.doc(b.t("T"), b.ul(b.li(b.cb(), b.p("a"), b.p("more"), b.ul(b.li(b.p("n")))), b.li(b.p("b"), b.p("b2")))),
      { markup: "- [x] A\n\n  second", format: "md", line: 1 },
      b.doc(b.t("T"), b.ul(b.li(b.cbx(), b.p("A"), b.p("second"), b.ul(b.li(b.p("n")))), b.li(b.p("b"), b.p("b2")))),
    ],
    [
      "an indented nested item written alone is taken relative to its indent",
      b.doc(b.t("T"), b.ol(b.li(b.p("a"), b.ol(b.li(b.p("b"), b.ol(b.li(b.p("c")))))))),
      { markup: "    1. C\n\n      more", format: "md", line: 3 },
      b.doc(b.t("T"), b.ol(b.li(b.p("a"), b.ol(b.li(b.p("b"), b.ol(b.li(b.p("C"), b.p("more")))))))),
    ],
    [
      "a list between two lists of its kind joins them",
      b.doc(b.t("T"), b.ul(b.li(b.p("a"))), b.p("x"), b.ul(b.li(b.p("b")))),
      { markup: "- m", format: "md", line: 2 },
      b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("m")), b.li(b.p("b")))),
    ],
  ] as [string, PMNode, Record<string, unknown>, PMNode][])("%s", (_n, doc, args, expected) => {
    const h = harnesses[mode](doc);
    expect(replaceLine(h.ctx(), args)).toEqual({ success: true });
    expect(plainJSON(h.doc())).toEqual(plainJSON(expected));
  });

  it.each([
    [{ line: 1, endLine: 2 }, "Cannot replace lines that span different block types or parents."],
    [{ line: 3, endLine: 4 }, "Cannot replace lines that span different block types or nesting levels."],
    [{ line: 5, endLine: 6 }, "Cannot replace lines that span different block types or nesting levels."],
  ])("refuses a span %j", (range, error) => {
    const h = harnesses[mode](nested());
    expect(replaceLine(h.ctx(), { markup: "x", ...range })).toEqual({ success: false, error });
  });

  it("refuses rows of two tables and lines of two code blocks", () => {
    const tables = harnesses[mode](b.doc(b.t("T"), b.table(b.tr(b.td(b.p("a")))), b.p("x"), b.table(b.tr(b.td(b.p("b"))))));
    expect(replaceLine(tables.ctx(), { markup: "| z |", line: 1, endLine: 3 })).toEqual({
      success: false,
      error: "Cannot replace lines that span different tables.",
    });
    const code = harnesses[mode](b.doc(b.t("T"), b.pre("a"), b.pre("b")));
    expect(replaceLine(code.ctx(), { markup: "z", line: 1, endLine: 2 })).toEqual({
      success: false,
      error: "Cannot replace lines that span different code blocks.",
    });
  });
});
