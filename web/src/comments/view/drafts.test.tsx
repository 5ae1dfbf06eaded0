// @vitest-environment jsdom
import { act, render, type RenderResult } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { addCommentRecord, docSchema, SharedDocModel, writeDocToYDoc } from "../../document";
import { createEditorState } from "../../editor/createEditorState";
import { mountEditorView } from "../../editor/mountEditor";
import { patchLayout } from "../../editor/testing/harness";
import { createCommentsController, type CommentsController } from "../model/commentsController";
import { CommentsContext } from "./CommentsContext";
import { CommentThreadWidget } from "./CommentThreadWidget";
import { UserProfileProvider } from "./UserProfileProvider";

const ME = "user-me";
const ROOT = "0b7c6a8e-8f4e-4a43-9a2e-1f0c2b3d4e5f";
const cleanups: (() => void)[] = [];
afterEach(() => cleanups.splice(0).forEach((f) => f()));

function setup(status = "published") {
  patchLayout();
  const ydoc = new Y.Doc();
  writeDocToYDoc(docSchema.nodeFromJSON({ type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }), ydoc);
  addCommentRecord(ydoc, { id: ROOT, rootNode: "Stored words", parentId: null, timestamp: new Date().toISOString(), status: "published", authorPublicID: ME });
  const model = new SharedDocModel(ydoc);
  if (status !== "published") model.updateComment(ROOT, { status });
  const controller = createCommentsController({ model, canEdit: true, currentUserId: () => ME });
  const widget = (isActive: boolean) => (
    <UserProfileProvider useStubData>
      <CommentsContext.Provider value={{ controller, currentUserId: ME, isLocal: true, canEdit: true }}>
        <CommentThreadWidget id={ROOT} records={[model.getCommentThread(ROOT)!]} isActive={isActive} top={0} onCommentClick={() => {}} onResize={() => {}} />
      </CommentsContext.Provider>
    </UserProfileProvider>
  );
  const ui = render(widget(true));
  cleanups.push(() => ui.unmount());
  return { model, controller, ui, widget };
}

/** Types into a comment editor the way the browser does: the text changes, the editor reads it back. */
async function typeInto(editor: Element, text: string) {
  const p = editor.querySelector("p")!;
  p.textContent = text;
  await act(() => new Promise((r) => setTimeout(r, 20)));
}

const click = (ui: RenderResult, label: string) => act(() => (ui.container.querySelector(`[aria-label="${label}"]`) as HTMLElement).click());
const status = (model: SharedDocModel) => model.getCommentThread(ROOT)!.status;

describe("comment drafts when a thread collapses", () => {
  it("an edit in progress survives the collapse and comes back as it was left", async () => {
    const { model, controller, ui, widget } = setup();
    await click(ui, "Edit Comment");
    expect(status(model)).toBe("editing");
    await typeInto(ui.container.querySelector(".comment-editor.is-editable .ProseMirror")!, "Half-written change");
    ui.rerender(widget(false));
    expect(ui.container.textContent).toContain("Unsaved draft");
    ui.rerender(widget(true));
    const editor = ui.container.querySelector('[aria-label="Parent Comment"] .comment-editor.is-editable');
    expect(editor?.textContent).toBe("Half-written change");
    await click(ui, "Post Comment");
    expect([status(model), model.getCommentThread(ROOT)!.rootNode.textContent]).toEqual(["published", "Half-written change"]);
    expect(controller.drafts.hasDraft(ROOT, [ROOT])).toBe(false);
  });

  it("a reply being written survives the collapse; posting or cancelling forgets it", async () => {
    const { ui, widget } = setup();
    await typeInto(ui.container.querySelector('[aria-label="Reply editor"] .ProseMirror')!, "My reply so far");
    ui.rerender(widget(false));
    expect(ui.container.textContent).toContain("Unsaved draft");
    ui.rerender(widget(true));
    expect(ui.container.querySelector('[aria-label="Reply editor"]')?.textContent).toContain("My reply so far");
    await click(ui, "Cancel Reply Comment");
    ui.rerender(widget(false));
    expect(ui.container.textContent).not.toContain("Unsaved draft");
  });

  it("the stored editing status ends with the editor, and a stale one is ended when it opens", async () => {
    const open = setup();
    await click(open.ui, "Edit Comment");
    expect(status(open.model)).toBe("editing");
    open.controller.dispose();
    expect(status(open.model)).toBe("published");

    // A window closed mid-edit left the status behind; the editor opening again ends it.
    const stale = setup("editing");
    const plain: CommentsController = stale.controller;
    const ydoc = stale.model.getYDoc();
    const state = createEditorState({
      ydoc,
      documentId: "d",
      canEdit: true,
      mayPopulate: true,
      openLink: () => {},
      extraPlugins: { trailing: [plain.plugin] },
    });
    if (state.kind !== "ready") throw new Error("not ready");
    const session = mountEditorView({
      mount: document.body.appendChild(document.createElement("div")),
      state: state.state,
      editable: true,
      documentId: "d",
      ydoc,
    });
    cleanups.push(() => session.destroy());
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(status(stale.model)).toBe("published");
  });
});
