import type { Node as PMNode } from "prosemirror-model";
import { initProseMirrorDoc } from "y-prosemirror";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { docSchema, getDocumentFragment, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { blockToYElement } from "./yblocks";

const blocks: [string, PMNode][] = [
  ["marked text", b.p("plain ", b.strong("bold ", b.em("both")), b.a(" link"), b.comment(" noted"), b.br(), "after")],
  ["heading", b.h2("Title of a part")],
  ["nested list with checkbox", b.ul(b.li(b.p("one")), b.li(b.p("two"), b.ol(b.li(b.cbx(), b.p("done")))))],
  ["table", b.table(b.tr(b.th(b.p("H")), b.th(b.p(b.code("x")))), b.tr(b.td(b.p("a")), b.td(b.p(""))))],
  ["code block", b.pre("const a = 1;\n")],
  ["image and rule", b.bq(b.p("quoted"), b.img())],
  ["empty paragraph", b.p()],
];

describe("blocks written straight into the shared document", () => {
  it.each(blocks)("%s: reads back identically and is stored as the binding stores it", (_name, block) => {
    const doc = b.doc(b.t("T"), block);
    const ours = new Y.Doc();
    const fragment = getDocumentFragment(ours);
    fragment.insert(0, [blockToYElement(doc.child(0)), blockToYElement(doc.child(1))]);
    const read = initProseMirrorDoc(fragment, docSchema).doc;
    expect(read.eq(doc)).toBe(true);

    const theirs = new Y.Doc();
    writeDocToYDoc(doc, theirs);
    expect(fragment.toJSON()).toEqual(getDocumentFragment(theirs).toJSON());
    expect(fragment.toArray().map((e) => (e as Y.XmlElement).getAttributes())).toEqual(
      getDocumentFragment(theirs)
        .toArray()
        .map((e) => (e as Y.XmlElement).getAttributes()),
    );
  });
});
