// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { SharedDocModel } from "../../document";
import { b } from "../../document/testing/builders";
import { harnesses, headlessHarness } from "../testing/harness";
import { addComment } from "./addComment";

const fox = () => b.doc(b.t("Fox"), b.p("the quick fox"), b.p("the ", b.strong("quick"), " fox again"));

/** [from, to) of the comment mark in the document, and its text. */
function commented(doc: import("prosemirror-model").Node, id: string) {
  let from = -1;
  let to = -1;
  doc.descendants((node, pos) => {
    if (node.isText && node.marks.some((m) => m.type.name === "comment" && m.attrs.commentId === id)) {
      if (from < 0) from = pos;
      to = pos + node.nodeSize;
    }
  });
  return doc.textBetween(from, to);
}

describe("add_comment", () => {
  it.each(["view", "headless"] as const)("%s: comments exactly the marked word and stores the record", (mode) => {
    const h = harnesses[mode](fox());
    const r = addComment(h.ctx(), { anchorAndHead: { textWithMarker: "the [quick] fox" }, content: "Too **slow**?" });
    expect(r).toMatchObject({ success: true, commentId: expect.stringMatching(/^[0-9a-f-]{36}$/) });
    const id = (r as unknown as { commentId: string }).commentId;
    const doc = h.doc();
    expect(commented(doc, id)).toBe("quick");
    expect(doc.child(2).textContent).toBe("the quick fox again");
    const stored = new SharedDocModel(h.ydoc).getCommentThread(id)!;
    expect(stored).toMatchObject({ id, parentId: null, status: "published", authorPublicID: "user-1" });
    expect(stored.rootNode.firstChild!.firstChild!.marks.length).toBe(0);
    expect(stored.rootNode.textContent).toBe("Too slow?");
  });

  it.each(["view", "headless"] as const)("%s: searches from the start of the given line, across marks", (mode) => {
    const h = harnesses[mode](fox());
    const r = addComment(h.ctx(), { anchorAndHead: { textWithMarker: "<<the qu>>ick", anchorMarker: "<<", headMarker: ">>", line: 2 }, content: "x" });
    expect(r.success).toBe(true);
    const doc = h.doc();
    expect(commented(doc, (r as unknown as { commentId: string }).commentId)).toBe("the qu");
    expect(doc.child(1).textContent).toBe("the quick fox");
    expect(doc.child(1).firstChild!.marks).toEqual([]);
  });

  it("uses identical anchor and head markers", () => {
    const h = headlessHarness(fox());
    const r = addComment(h.ctx(), { anchorAndHead: { textWithMarker: "quick |fox| again", anchorMarker: "|", headMarker: "|" }, content: "x" });
    expect(commented(h.doc(), (r as unknown as { commentId: string }).commentId)).toBe("fox");
  });

  it.each([
    [{ anchorAndHead: { textWithMarker: "quick" }, content: "x" }, "Could not find markers '[' and ']' in text"],
    [{ anchorAndHead: { textWithMarker: "the [slow] fox" }, content: "x" }, 'Could not find text "the slow fox" in document'],
    [{ anchorAndHead: { textWithMarker: "the [quick] fox again", line: 3 }, content: "x" }, 'Could not find text "the quick fox again" in document'],
    [{ anchorAndHead: { textWithMarker: "[]quick" }, content: "x" }, "Invalid range: anchor (10) must be less than head (10)."],
    [{ anchorAndHead: { textWithMarker: "[q]" }, content: "  " }, "Comment content cannot be empty."],
    [{ anchorAndHead: { textWithMarker: "[q]" }, content: "$x$" }, "Failed to deserialize HTML: Unsupported HTML element: <equation-inline>."],
  ])("refuses %j", (args, error) => {
    const h = headlessHarness(fox());
    const r = addComment(h.ctx(), args);
    expect(r.success).toBe(false);
    expect((r as { error: string }).error.startsWith(error)).toBe(true);
    expect(h.doc().eq(fox())).toBe(true);
    expect(new SharedDocModel(h.ydoc).getCommentThreadsMap().size).toBe(0);
  });
});
