import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { commentSchema, docSchema } from "../schema";
import { b } from "../testing/builders";
import { getCommentThreads, getMetadata, readDocFromYDoc, writeDocToYDoc } from "./layout";
import { SharedDocModel } from "./SharedDocModel";

const ROOT = "0b5c3f55-5a1e-4c8e-9d3e-2f4a1b6c7d8e";
const REPLY = "1c6d4e66-6b2f-4d9f-8e4f-3a5b2c7d8e9f";
const base = { timestamp: "2026-01-01T00:00:00.000Z", status: "published" };

function model() {
  return new SharedDocModel(new Y.Doc());
}

describe("shared document layout", () => {
  it("stores the doc's children in the fragment and reads back the same tree", () => {
    const doc = b.doc(b.t("Plan"), b.h1("Head"), b.ul(b.li(b.cbx(), b.p(b.strong("done")))));
    const ydoc = new Y.Doc();
    writeDocToYDoc(doc, ydoc);
    expect(
      ydoc
        .getXmlFragment("prosemirror")
        .toArray()
        .map((e) => (e as Y.XmlElement).nodeName),
    ).toEqual(["title", "heading", "bulletList"]);
    expect(readDocFromYDoc(ydoc).eq(doc)).toBe(true);
  });

  it("gives every new heading a 13-character id and keeps a given one", () => {
    const h = docSchema.nodes.heading.create({ level: 2 });
    expect(h.attrs.publicId).toMatch(/^[1-9a-np-z]{13}$/);
    expect(docSchema.nodes.heading.create({ publicId: "keep" }).attrs.publicId).toBe("keep");
    expect(docSchema.nodeFromJSON({ type: "heading" }).attrs.publicId).toHaveLength(13);
  });

  it("rejects highlight colours outside the palette", () => {
    expect(() => docSchema.marks.highlight.create({ color: "orange" })).toThrow("Invalid color: orange");
  });

  it.each([
    [{ version: 2 }, "Invalid ydoc version: 2"],
    [{ version: 1 }, "Public ID was not set."],
  ])("rejects metadata %o", (meta, message) => {
    const ydoc = new Y.Doc();
    for (const [k, v] of Object.entries(meta)) getMetadata(ydoc).set(k, v);
    expect(() => new SharedDocModel(ydoc)).toThrow(message);
  });
});

describe("SharedDocModel comments", () => {
  it("adds a thread with a reply, parses, updates and deletes them", () => {
    const m = model();
    m.addComment({ id: ROOT, rootNode: "Looks good", authorPublicID: "u1", ...base });
    m.addComment({ id: REPLY, rootNode: "  ", parentId: ROOT, ...base, status: "pending_submission" });
    const thread = getCommentThreads(m.getYDoc()).get(ROOT)!;
    expect(thread.length).toBe(2);
    expect(thread.get(1).has("comment-author-public-id")).toBe(false);

    const root = m.getCommentThread(ROOT)!;
    expect(root).toMatchObject({ id: ROOT, parentId: null, status: "published", authorPublicID: "u1" });
    expect(root.rootNode.type.schema).toBe(commentSchema);
    expect(root.rootNode.textContent).toBe("Looks good");
    expect(m.getCommentThread(REPLY)).toMatchObject({ parentId: ROOT, status: "pending_submission" });
    expect(m.getCommentThread(REPLY)!.rootNode.childCount).toBe(0);

    expect(m.updateComment(REPLY, { status: "editing", authorPublicID: "u2", rootNode: "Edited" })).toBe(true);
    expect(m.getCommentThread(REPLY)).toMatchObject({ status: "editing", authorPublicID: "u2" });
    expect(m.getCommentThread(REPLY)!.rootNode.textContent).toBe("Edited");
    expect(() => m.updateComment(REPLY, { status: "gone" })).toThrow("Invalid comment status: gone");
    expect(m.updateComment("2c6d4e66-6b2f-4d9f-8e4f-3a5b2c7d8e9f", { timestamp: "x" })).toBe(false);
    expect([...m.getAllComments().keys()]).toEqual([ROOT, REPLY]);

    expect(m.deleteComment(REPLY)).toBe(true);
    expect(thread.length).toBe(1);
    expect(m.deleteComment(ROOT)).toBe(true);
    expect(m.getCommentThreadsMap().size).toBe(0);
    expect(m.deleteComment(ROOT)).toBe(false);
  });

  it.each([
    [{ id: "ABC" }, "Invalid comment id: ABC"],
    [{ id: ROOT.toUpperCase() }, `Invalid comment id: ${ROOT.toUpperCase()}`],
    [{ status: "editing" }, "Invalid comment status: editing"],
    [{ id: REPLY, parentId: ROOT }, `Parent comment thread ${ROOT} not found`],
  ])("refuses %o and leaves the shared document unchanged", (over, message) => {
    const m = model();
    const before = Y.encodeStateAsUpdate(m.getYDoc());
    expect(() => m.addComment({ id: ROOT, rootNode: "x", ...base, ...over })).toThrow(message);
    expect(Y.encodeStateAsUpdate(m.getYDoc())).toEqual(before);
  });

  it("refuses a second record with the same id and keeps one", () => {
    const m = model();
    m.addComment({ id: ROOT, rootNode: "x", ...base });
    expect(() => m.addComment({ id: ROOT, rootNode: "y", ...base })).toThrow(`Comment with id ${ROOT} already exists`);
    m.addComment({ id: REPLY, rootNode: "r", parentId: ROOT, ...base });
    expect(() => m.addComment({ id: REPLY, rootNode: "r", ...base })).toThrow(`Comment with id ${REPLY} already exists`);
    expect(m.getAllComments().size).toBe(2);
  });

  it.each([
    ["comment-id", "Comment ID not found"],
    ["comment-timestamp", "Comment timestamp not found"],
    ["comment-status", "Comment status not found"],
  ])("fails to parse a record without %s", (key, message) => {
    const m = model();
    m.addComment({ id: ROOT, rootNode: "x", ...base });
    getCommentThreads(m.getYDoc()).get(ROOT)!.get(0).delete(key);
    expect(() => m.getCommentThread(ROOT)).toThrow(message);
  });
});
