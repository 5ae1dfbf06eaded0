// @vitest-environment jsdom
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { describe, expect, it } from "vitest";
import { ySyncPlugin } from "y-prosemirror";
import * as Y from "yjs";
import { getDocumentFragment, readDocFromYDoc, SharedDocModel, writeDocToYDoc } from "../document";
import { b } from "../document/testing/builders";
import { DocumentAccessor } from "./DocumentAccessor";
import { AGENT_TRANSACTION_META } from "./meta";
import { addComment } from "./ops/addComment";
import { insertLine } from "./ops/insertLine";
import { replaceLine } from "./ops/replaceLine";
import { session } from "./testing/harness";

describe("view mode through the editor's shared-document binding", () => {
  it("reaches the shared document, and headless reads see it", () => {
    const ydoc = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("b")))), ydoc);
    // A headless read first, so its kept tree must notice the editor's edits.
    expect(new DocumentAccessor(ydoc).doc.childCount).toBe(3);

    const tagged: boolean[] = [];
    const view: EditorView = new EditorView(document.createElement("div"), {
      state: EditorState.create({ schema: b.doc().type.schema, plugins: [ySyncPlugin(getDocumentFragment(ydoc))] }),
      // The binding dispatches while the view is still being constructed, so use `this`.
      dispatchTransaction(this: EditorView, tr) {
        if (tr.docChanged && !tr.getMeta("y-sync$")) tagged.push(tr.getMeta(AGENT_TRANSACTION_META) === true);
        this.updateState(this.state.apply(tr));
      },
    });
    const ctx = { target: { mode: "view" as const, view, ydoc }, session };
    expect(insertLine(ctx, { markup: "between", format: "md", line: 3 })).toEqual({ success: true });
    expect(replaceLine(ctx, { markup: "# Plan B", format: "md", line: 0 })).toEqual({ success: true });
    const c = addComment(ctx, { anchorAndHead: { textWithMarker: "[Intro]" }, content: "why?" });
    expect(c.success).toBe(true);

    const expected = b.doc(b.t("Plan B"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("between")), b.li(b.p("b"))));
    expect(view.state.doc.textContent).toBe(expected.textContent);
    expect(readDocFromYDoc(ydoc).toJSON()).toEqual(view.state.doc.toJSON());
    expect(new DocumentAccessor(ydoc).doc.toJSON()).toEqual(view.state.doc.toJSON());
    expect(new SharedDocModel(ydoc).getAllComments().size).toBe(1);
    expect(tagged.length).toBeGreaterThan(0);
    expect(tagged.every(Boolean)).toBe(true);
    view.destroy();
  });
});
