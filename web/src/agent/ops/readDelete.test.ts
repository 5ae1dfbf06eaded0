// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { b } from "../../document/testing/builders";
import { AGENT_TRANSACTION_META } from "../meta";
import { runDocumentOperation } from "../operations";
import { harnesses, headlessHarness, viewHarness } from "../testing/harness";
import { deleteLine } from "./deleteLine";
import { readDocument } from "./readDocument";

const threeItems = () => b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("b")), b.li(b.p("c"))));

describe("read_document", () => {
  it.each(["view", "headless"] as const)("renders the four formats the same in %s mode", (mode) => {
    const h = (mode === "view" ? viewHarness : headlessHarness)(threeItems());
    const read = (format?: string) => readDocument(h.ctx(), { format }) as { content: string; success: boolean };
    expect(read()).toEqual({
      success: true,
      title: "Plan",
      publicId: "doc123456789a",
      emojiIcon: "📄",
      content: "0 | # Plan\n1 | Intro\n2 | - a\n3 | - b\n4 | - c",
    });
    expect(read("md").content).toBe(read("txt").content);
    expect(read("yaml").content).toBe(read("txt").content);
    expect(read("html").content).toBe("<h1>Plan</h1>\n\n<p>Intro</p>\n\n<ul>\n  <li><p>a</p></li>\n  <li><p>b</p></li>\n  <li><p>c</p></li>\n</ul>");
    expect(JSON.parse(read("json").content).content[2].type).toBe("bulletList");
  });

  it("lets a rendering failure escape, and the runner turns it into an error result", async () => {
    const h = headlessHarness(b.doc(b.t("T"), b.p(b.spell("teh"))));
    expect(() => readDocument(h.ctx(), {})).toThrow("Unsupported mark type: spellCheck");
    expect(await runDocumentOperation("read_document", h.ctx(), {})).toEqual({
      success: false,
      error: "Unsupported mark type: spellCheck",
    });
  });
});

// The agent only ever sees the listing's numbering, so a background edit must
// address the same lines as an edit in the open editor.
describe.each(["view", "headless"] as const)("delete_line, %s mode", (mode) => {
  const base = () => b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"));
  const nested = () => b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")), b.li(b.p("b2")))), b.li(b.p("c"))));

  it.each([
    ["a middle list item (line 3 of 5)", threeItems(), 3, b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("c"))))],
    ["the title keeps an empty title", base(), 0, b.doc(b.t(), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"))],
    ["a block", base(), 1, b.doc(b.t("Title"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"))],
    ["a table row", base(), 3, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h")))), b.pre("l0\nl1\nl2"))],
    ["a middle code line", base(), 5, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl2"))],
    ["the last code line", base(), 6, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1"))],
    [
      "an item with a nested list, which stays",
      nested(),
      3,
      b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("b1")), b.li(b.p("b2")))), b.li(b.p("c")))),
    ],
    ["a nested item", nested(), 5, b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")))), b.li(b.p("c"))))],
    [
      "the last item of a nested list, with its list",
      b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a"), b.ol(b.li(b.p("a1")))), b.li(b.p("c")))),
      3,
      b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a")), b.li(b.p("c")))),
    ],
    [
      "a block between two lists of a kind, joining them",
      b.doc(b.t("T"), b.ul(b.li(b.p("a"))), b.p("x"), b.ul(b.li(b.p("b")))),
      2,
      b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("b")))),
    ],
  ])("%s", (_n, doc, line, expected) => {
    const h = harnesses[mode](doc);
    expect(deleteLine(h.ctx(), { line })).toEqual({ success: true });
    expect(h.doc().eq(expected)).toBe(true);
  });

  it("counts the listing's lines: N is a no-op, above N fails", () => {
    const h = harnesses[mode](threeItems());
    const phrase = mode === "view" ? "valid line numbers are" : "valid lines are";
    expect(deleteLine(h.ctx(), { line: 5 })).toEqual({ success: true, message: "No lines to delete at this index." });
    expect(deleteLine(h.ctx(), { line: -1 })).toEqual({ success: true, message: "No lines to delete at this index." });
    expect(deleteLine(h.ctx(), { line: 6 })).toEqual({ success: false, error: `Invalid line: 6. Document has 5 line(s), so ${phrase} 0 to 4.` });
    expect(h.doc().eq(threeItems())).toBe(true);
  });

  it.each([
    ["the only block", b.doc(b.t("T"), b.p("x")), 1],
    ["the only row of the only table", b.doc(b.t("T"), b.table(b.tr(b.td(b.p("x"))))), 1],
    ["the only line of the only code block", b.doc(b.t("T"), b.pre("x")), 1],
    ["the only item of the only list", b.doc(b.t("T"), b.ul(b.li(b.p("x")))), 1],
  ])("refuses to delete %s", (_n, doc, line) => {
    const h = harnesses[mode](doc);
    expect(deleteLine(h.ctx(), { line })).toEqual({ success: false, error: "Cannot delete the only remaining content in the document." });
    expect(h.doc().eq(doc)).toBe(true);
  });
});

it("view mode tags the one transaction it dispatches", () => {
  const h = viewHarness(threeItems());
  expect(deleteLine(h.ctx(), { line: 3 })).toEqual({ success: true });
  expect(h.dispatched).toHaveLength(1);
  expect(h.dispatched[0].getMeta(AGENT_TRANSACTION_META)).toBe(true);
});
