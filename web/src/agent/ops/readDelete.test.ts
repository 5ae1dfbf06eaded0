// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { b } from "../../document/testing/builders";
import { AGENT_TRANSACTION_META } from "../meta";
import { runDocumentOperation } from "../operations";
import { headlessHarness, viewHarness } from "../testing/harness";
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

describe("delete_line: the two numberings", () => {
  it("view mode removes the middle list item (line 3) and tags the transaction", () => {
    const h = viewHarness(threeItems());
    expect(deleteLine(h.ctx(), { line: 3 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("c")))))).toBe(true);
    expect(h.dispatched.every((tr) => tr.getMeta(AGENT_TRANSACTION_META) === true)).toBe(true);
  });

  it("headless mode counts top-level blocks", () => {
    const h = headlessHarness(threeItems());
    expect(deleteLine(h.ctx(), { line: 3 })).toEqual({ success: true, message: "No lines to delete at this index." });
    expect(deleteLine(h.ctx(), { line: 4 })).toEqual({
      success: false,
      error: "Invalid line: 4. Document has 3 line(s), so valid lines are 0 to 2.",
    });
    expect(h.doc().eq(threeItems())).toBe(true);
    expect(deleteLine(h.ctx(), { line: 2 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("Intro")))).toBe(true);
  });
});

describe("delete_line", () => {
  const base = () => b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"));

  it.each([
    ["title keeps an empty title", 0, b.doc(b.t(), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"))],
    ["a block", 1, b.doc(b.t("Title"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1\nl2"))],
    ["a table row", 3, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h")))), b.pre("l0\nl1\nl2"))],
    ["a middle code line", 5, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl2"))],
    ["the last code line", 6, b.doc(b.t("Title"), b.p("x"), b.table(b.tr(b.th(b.p("h"))), b.tr(b.td(b.p("c")))), b.pre("l0\nl1"))],
    ["line -1 is past the end", -1, base()],
  ])("view mode: %s", (_n, line, expected) => {
    const h = viewHarness(base());
    const r = deleteLine(h.ctx(), { line });
    expect(r.success).toBe(true);
    expect(h.doc().eq(expected)).toBe(true);
  });

  it.each([
    ["the only block", b.doc(b.t("T"), b.p("x")), 1],
    ["the only row of the only table", b.doc(b.t("T"), b.table(b.tr(b.td(b.p("x"))))), 1],
    ["the only line of the only code block", b.doc(b.t("T"), b.pre("x")), 1],
    ["the only item of the only list", b.doc(b.t("T"), b.ul(b.li(b.p("x")))), 1],
  ])("view mode refuses to delete %s", (_n, doc, line) => {
    const h = viewHarness(doc);
    expect(deleteLine(h.ctx(), { line })).toEqual({ success: false, error: "Cannot delete the only remaining content in the document." });
    expect(h.doc().eq(doc)).toBe(true);
  });

  it("headless mode refuses to leave a document without blocks", () => {
    const h = headlessHarness(b.doc(b.t("T"), b.p("x")));
    expect(deleteLine(h.ctx(), { line: -2 })).toEqual({ success: false, error: "Cannot delete the only remaining content in the document." });
  });

  it("view mode keeps the nested list of a deleted item and repairs the list", () => {
    const h = viewHarness(b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("b1")), b.li(b.p("b2")))), b.li(b.p("c")))));
    expect(deleteLine(h.ctx(), { line: 3 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("b1")), b.li(b.p("b2")))), b.li(b.p("c")))))).toBe(true);
  });

  it("view mode removes a nested list with its last item", () => {
    const h = viewHarness(b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a"), b.ol(b.li(b.p("a1")))), b.li(b.p("c")))));
    expect(deleteLine(h.ctx(), { line: 3 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("T"), b.p("x"), b.ul(b.li(b.p("a")), b.li(b.p("c")))))).toBe(true);
  });

  it("headless mode joins the lists a deleted block separated", () => {
    const h = headlessHarness(b.doc(b.t("T"), b.ul(b.li(b.p("a"))), b.p("x"), b.ul(b.li(b.p("b")))));
    expect(deleteLine(h.ctx(), { line: 2 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("b")))))).toBe(true);
  });
});
