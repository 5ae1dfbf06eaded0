// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { b } from "../../document/testing/builders";
import { EditorState } from "prosemirror-state";
import * as Y from "yjs";
import { harnesses, plainJSON, session } from "../testing/harness";
import { insertLine } from "./insertLine";

const simple = () => b.doc(b.t("Plan"), b.p("Intro"), b.p("End"));
const both = ["view", "headless"] as const;

describe("insert_line in both modes", () => {
  it.each(both)("%s: line 0 with a title replaces the title text and keeps the body", (mode) => {
    const h = harnesses[mode](simple());
    expect(insertLine(h.ctx(), { markup: "# New title\n\nFirst", format: "md", line: 0 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("New title"), b.p("First"), b.p("Intro"), b.p("End")))).toBe(true);
  });

  it.each(both)("%s: line 0 with a paragraph inserts it after the title", (mode) => {
    const h = harnesses[mode](simple());
    expect(insertLine(h.ctx(), { markup: "Hello", format: "md", line: 0 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("Hello"), b.p("Intro"), b.p("End")))).toBe(true);
  });

  it.each(both)("%s: negative lines count from the end", (mode) => {
    const h = harnesses[mode](simple());
    expect(insertLine(h.ctx(), { markup: "<p>last</p>", line: -1 })).toEqual({ success: true });
    expect(insertLine(h.ctx(), { markup: "<p>first</p>", line: -5 })).toEqual({ success: true });
    expect(h.doc().eq(b.doc(b.t("Plan"), b.p("first"), b.p("Intro"), b.p("End"), b.p("last")))).toBe(true);
  });

  it.each(both)("%s: ## inserts a level-1 heading with an id", (mode) => {
    const h = harnesses[mode](simple());
    expect(insertLine(h.ctx(), { markup: "## Heading", format: "md", line: 2 })).toEqual({ success: true });
    const heading = h.doc().child(2);
    expect(heading.type.name).toBe("heading");
    expect(heading.attrs).toMatchObject({ level: 1 });
    expect(heading.attrs.publicId).toHaveLength(13);
  });

  it.each([
    ["view", { markup: "  \n", line: 1 }, "Markup cannot be empty. To insert an empty paragraph, use '<p></p>' (html) or provide content."],
    ["view", { markup: "x", line: 4 }, "Invalid line: 4. Document has 3 line(s), so valid line numbers are 0 to 3."],
    ["headless", { markup: "x", line: 4 }, "Invalid line: 4. Document has 3 line(s), so valid lines are 0 to 3."],
    ["view", { markup: "x", line: -5 }, "Invalid line: -5. Document has 3 line(s), so valid negative indices are -4 to -1."],
    [
      "view",
      { markup: "- item", format: "md", line: 0 },
      "Failed to deserialize HTML: The first node must be title (h1), heading (h2, h3, h4), or paragraph (p). Got: bulletList",
    ],
    [
      "headless",
      { markup: "# Heading", format: "md", line: 3 },
      "Failed to deserialize HTML: No nodes can be a title (h1) except the first node in the document (which is the title). Found title at position 0",
    ],
    ["view", { markup: "<h5>x</h5>", line: 1 }, "Failed to deserialize HTML: Unsupported HTML element: <h5>."],
  ] as const)("%s: refuses %j", (mode, args, error) => {
    const h = harnesses[mode](simple());
    const r = insertLine(h.ctx(), args);
    expect(r.success).toBe(false);
    expect((r as { error: string }).error.startsWith(error)).toBe(true);
    expect(h.doc().eq(simple())).toBe(true);
  });

  it("turns an unexpected exception into an error result", () => {
    const view = {
      state: EditorState.create({ doc: simple() }),
      dispatch: () => {
        throw new Error("view is gone");
      },
    };
    expect(insertLine({ target: { mode: "view", view, ydoc: new Y.Doc() }, session }, { markup: "x", line: 1 })).toEqual({
      success: false,
      error: "view is gone",
    });
  });
});

describe.each(both)("insert_line by line kind, %s mode", (mode) => {
  const run = (doc: PMNode, args: Record<string, unknown>) => {
    const h = harnesses[mode](doc);
    const r = insertLine(h.ctx(), args);
    return { r, doc: h.doc() };
  };

  it.each([
    [
      "list item: plain content becomes a new item before the target",
      b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("b")))),
      { markup: "new **one**", format: "md", line: 2 },
      b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("new ", b.strong("one"))), b.li(b.p("b")))),
    ],
    [
      "list item: list content contributes its items",
      b.doc(b.t("T"), b.ol(b.li(b.p("a")), b.li(b.p("b")))),
      { markup: "- x\n- [ ] y", format: "md", line: 1 },
      b.doc(b.t("T"), b.ol(b.li(b.p("x")), b.li(b.cb(), b.p("y")), b.li(b.p("a")), b.li(b.p("b")))),
    ],
    [
      "nested list item",
      b.doc(b.t("T"), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("a1")))))),
      { markup: "a0", format: "md", line: 2 },
      b.doc(b.t("T"), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("a0")), b.li(b.p("a1")))))),
    ],
    [
      "table row: a pipe row becomes a row of the target's cell kind, whatever the format",
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h1")), b.th(b.p("h2"))), b.tr(b.td(b.p("c1")), b.td(b.p("c2"))))),
      { markup: "| a | b |", format: "html", line: 2 },
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h1")), b.th(b.p("h2"))), b.tr(b.td(b.p("a")), b.td(b.p("b"))), b.tr(b.td(b.p("c1")), b.td(b.p("c2"))))),
    ],
    [
      "table row: pipe cells are inline Markdown with the md format",
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p("h"))))),
      { markup: "| **a** |", format: "md", line: 1 },
      b.doc(b.t("T"), b.table(b.tr(b.th(b.p(b.strong("a")))), b.tr(b.th(b.p("h"))))),
    ],
    [
      "table row: other content goes before the table",
      b.doc(b.t("T"), b.table(b.tr(b.td(b.p("c"))))),
      { markup: "<p>before</p>", line: 1 },
      b.doc(b.t("T"), b.p("before"), b.table(b.tr(b.td(b.p("c"))))),
    ],
    [
      "table row: rows of a table are taken over",
      b.doc(b.t("T"), b.table(b.tr(b.td(b.p("c"))))),
      { markup: "<table><tr><td>n</td></tr></table>", line: 1 },
      b.doc(b.t("T"), b.table(b.tr(b.td(b.p("n"))), b.tr(b.td(b.p("c"))))),
    ],
    [
      "code line: raw text goes in before the line",
      b.doc(b.t("T"), b.pre("a\nc")),
      { markup: "b1\nb2", format: "md", line: 2 },
      b.doc(b.t("T"), b.pre("a\nb1\nb2\nc")),
    ],
    ["append at N", b.doc(b.t("T"), b.pre("a")), { markup: "<hr>", line: 2 }, b.doc(b.t("T"), b.pre("a"), b.hr())],
  ] as [string, PMNode, Record<string, unknown>, PMNode][])("%s", (_n, doc, args, expected) => {
    const out = run(doc, args);
    expect(out.r).toEqual({ success: true });
    expect(plainJSON(out.doc)).toEqual(plainJSON(expected));
  });

  it("reports a list item that cannot hold the content, and drops no part of mixed content", () => {
    const doc = b.doc(b.t("T"), b.ul(b.li(b.p("a"))));
    expect(run(doc, { markup: "<hr>", line: 1 }).r).toEqual({ success: false, error: "Failed to create list item from content." });
    const mixed = run(doc, { markup: "- b\n\n```\ncode\n```", format: "md", line: 1 });
    expect(mixed.r).toEqual({
      success: false,
      error: "Cannot put lists and other blocks together at a list item line. Insert the other blocks at a line outside the list.",
    });
    expect(mixed.doc.eq(doc)).toBe(true);
  });

  it("joins a list appended right after a list of its kind", () => {
    const out = run(b.doc(b.t("T"), b.ul(b.li(b.p("a")))), { markup: "- b", format: "md", line: 2 });
    expect(out.r).toEqual({ success: true });
    expect(out.doc.eq(b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("b")))))).toBe(true);
  });
});
