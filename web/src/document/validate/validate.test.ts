import type { Node as PMNode } from "prosemirror-model";
import { EditorState } from "prosemirror-state";
import { describe, expect, it } from "vitest";
import { commentSchema, docSchema } from "../schema";
import { b } from "../testing/builders";
import { normalizeDocument } from "./normalize";
import { validateDoc, validateDocChange, validateTree } from "./validateDoc";

const norm = (doc: PMNode, skip = false) => normalizeDocument(EditorState.create({ doc }), skip).doc;

describe("validateDoc", () => {
  it("accepts a well-formed document and comment body", () => {
    expect(validateDoc(b.doc(b.t("T"), b.ul(b.li(b.p("a"), b.ol(b.li(b.p("b"))))), b.ol(b.li(b.p("c")))))).toBeNull();
    expect(validateTree(commentSchema.topNodeType.create())).toBeNull();
  });

  it.each([
    ["a comment body as a document", () => validateDoc(commentSchema.topNodeType.create()), "Doc must be a doc node", undefined],
    ["a paragraph root", () => validateTree(b.p("x")), "Root node must be a comment root node or a doc node", undefined],
    ["invalid content", () => validateDoc(docSchema.nodes.doc.create(null, [b.t("T")])), "Invalid content for node doc", undefined],
    [
      "adjacent bullet lists",
      () => validateDoc(b.doc(b.t("T"), b.ul(b.li(b.p("a"))), b.ul(b.li(b.p("b"))))),
      "List must not have a subsequent list of same type",
      10,
    ],
    [
      "adjacent lists inside a quote",
      () => validateDoc(b.doc(b.t(), b.bq(b.ol(b.li(b.p("x"))), b.ol(b.li(b.p("y")))))),
      "List must not have a subsequent list of same type",
      undefined,
    ],
    [
      "an item opening with a list after a plain item",
      () => validateDoc(b.doc(b.t(), b.ul(b.li(b.p("a")), b.li(b.ul(b.li(b.p("b"))))))),
      "List item's <ul> and Prev List Item's",
      8,
    ],
    [
      "an item opening with a list after an item ending in the same kind",
      () => validateDoc(b.doc(b.t(), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("x")))), b.li(b.ul(b.li(b.p("b"))))))),
      "List item's <ul> and Prev List Item's <ul>",
      undefined,
    ],
  ] as [string, () => ReturnType<typeof validateDoc>, string, number | undefined][])("rejects %s", (_n, run, message, pos) => {
    const failure = run();
    expect(failure?.message).toContain(message);
    if (pos !== undefined) expect(failure?.pos).toBe(pos);
    if (message.startsWith("List")) expect(typeof failure?.pos).toBe("number");
  });

  it("accepts an item opening with a list after an item ending in the other kind", () => {
    expect(validateDoc(b.doc(b.t(), b.ul(b.li(b.p("a"), b.ol(b.li(b.p("x")))), b.li(b.ul(b.li(b.p("b")))))))).toBeNull();
  });
});

describe("validateDocChange", () => {
  // A valid base whose blocks the edited trees below share, as an edit leaves them.
  const title = b.t("T");
  const list = b.ul(b.li(b.p("a")));
  const para = b.p("middle");
  const quote = b.bq(b.p("q"));
  const tail = b.ol(b.li(b.p("z")));
  const base = b.doc(title, list, para, quote, tail);
  const doc = (...blocks: PMNode[]) => docSchema.nodes.doc.create(null, blocks);

  const between = b.ul(b.li(b.p("c")));
  const split = b.doc(title, list, para, between);
  it.each([
    ["nothing changed", base, base, true],
    ["a fresh paragraph in the middle", base, doc(title, list, b.p("new"), quote, tail), true],
    ["a block removed, leaving a bullet and an ordered list apart", base, doc(title, list, quote, tail), true],
    ["a bullet list put after the bullet list", base, doc(title, list, b.ul(b.li(b.p("b"))), para, quote, tail), false],
    ["the block between two bullet lists removed", split, doc(title, list, between), false],
    ["adjacent lists deep inside a changed quote", base, doc(title, list, para, b.bq(b.ol(b.li(b.p("x"))), b.ol(b.li(b.p("y")))), tail), false],
    ["an orphan nested item in a changed list", base, doc(title, b.ul(b.li(b.p("a")), b.li(b.ul(b.li(b.p("b"))))), para, quote, tail), false],
    ["the title gone", base, doc(list, para, quote, tail), false],
    ["a block out of place inside a changed block", base, doc(title, list, b.bq(b.t("no")), quote, tail), false],
    ["an ordered list after the last block's ordered list", base, doc(title, list, para, quote, tail, b.ol(b.li(b.p("end")))), false],
  ] as [string, PMNode, PMNode, boolean][])("answers as the whole check does: %s", (_name, valid, next, passes) => {
    expect(validateDoc(valid)).toBeNull();
    expect(validateDocChange(valid, next)).toEqual(validateDoc(next));
    expect(validateDocChange(valid, next) === null).toBe(passes);
  });
});

describe("normalizeDocument", () => {
  it("joins adjacent lists, including three in a row and nested ones", () => {
    const doc = b.doc(b.t("T"), b.ul(b.li(b.p("a"))), b.ul(b.li(b.p("b"))), b.ul(b.li(b.p("c"))), b.ol(b.li(b.p("d"))));
    expect(norm(doc).eq(b.doc(b.t("T"), b.ul(b.li(b.p("a")), b.li(b.p("b")), b.li(b.p("c"))), b.ol(b.li(b.p("d")))))).toBe(true);
  });

  it("hangs an orphan nested list on the previous item, merging it into that item's list", () => {
    const plainPrev = b.doc(b.t(), b.ul(b.li(b.p("a")), b.li(b.ul(b.li(b.p("b"))))));
    expect(norm(plainPrev).eq(b.doc(b.t(), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("b")))))))).toBe(true);
    const deep = b.doc(b.t(), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("x")))), b.li(b.ul(b.li(b.p("y"))))));
    const fixed = norm(deep);
    expect(fixed.eq(b.doc(b.t(), b.ul(b.li(b.p("a"), b.ul(b.li(b.p("x")), b.li(b.p("y")))))))).toBe(true);
    expect(validateDoc(fixed)).toBeNull();
  });

  it("drops the first empty title/paragraph pair when there are exactly two pairs", () => {
    const doc = docSchema.nodes.doc.create(null, [b.t(), b.p(), b.t("Real"), b.p("body")]);
    expect(norm(doc, true).eq(b.doc(b.t("Real"), b.p("body")))).toBe(true);
    const one = b.doc(b.t(), b.p());
    expect(norm(one).eq(one)).toBe(true);
  });

  it("propagates a failed schema check unless skipped", () => {
    const bad = docSchema.nodes.doc.create(null, [b.p("no title")]);
    expect(() => norm(bad)).toThrow("Invalid content for node doc");
    expect(norm(bad, true).eq(bad)).toBe(true);
  });

  it("gives up after 30 rounds, leaving the last state", () => {
    const lists = Array.from({ length: 40 }, (_, i) => b.ul(b.li(b.p(String(i)))));
    const out = norm(b.doc(b.t(), ...lists));
    expect(out.childCount).toBe(1 + 40 - 30);
    expect(out.child(1).childCount).toBe(31);
  });
});
