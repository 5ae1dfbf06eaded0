// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { EditorState, TextSelection, type Transaction } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { addCommentRecord, docSchema, randomUuid, SharedDocModel, writeDocToYDoc } from "../../document";
import { createEditorState } from "../../editor/createEditorState";
import { mountEditorView } from "../../editor/mountEditor";
import { patchLayout } from "../../editor/testing/harness";
import { commentsKey, DELETE_COMMENT_EVENT, touchesComments } from "./commentsPlugin";
import { createCommentsController, type CommentsController } from "./commentsController";

const N = docSchema.nodes;
const M = docSchema.marks;
const ME = "user-me";

/**
 * A paragraph from a fixture: "[...]" is the selection; "{id:text}" is text
 * carrying the comment mark of `id`; "*text*" is bold (may sit inside a comment).
 */
function paragraph(fixture: string, ids: Record<string, string>): PMNode {
  const nodes: PMNode[] = [];
  let comment: string | null = null;
  let bold = false;
  let buf = "";
  const flush = () => {
    if (!buf) return;
    const marks = [...(bold ? [M.strong.create()] : []), ...(comment ? [M.comment.create({ commentId: ids[comment] ?? comment })] : [])];
    nodes.push(docSchema.text(buf, marks));
    buf = "";
  };
  for (let i = 0; i < fixture.length; i++) {
    const ch = fixture[i];
    if (ch === "{") {
      flush();
      const colon = fixture.indexOf(":", i);
      comment = fixture.slice(i + 1, colon);
      i = colon;
    } else if (ch === "}") {
      flush();
      comment = null;
    } else if (ch === "*") {
      flush();
      bold = !bold;
    } else buf += ch;
  }
  flush();
  return N.paragraph.create(null, nodes);
}

/** The first paragraph written back in fixture form, naming ids by the table. */
function render(view: EditorView, ids: Record<string, string>): string {
  const byId = new Map(Object.entries(ids).map(([k, v]) => [v, k]));
  let out = "";
  let open: string | null = null;
  view.state.doc.child(1).forEach((node) => {
    const c = node.marks.find((m) => m.type === M.comment)?.attrs.commentId as string | undefined;
    const name = c ? (byId.get(c) ?? "?") : null;
    if (open !== name) {
      if (open) out += "}";
      if (name) out += `{${name}:`;
      open = name;
    }
    out += node.text;
  });
  return out + (open ? "}" : "");
}

interface Fixture {
  view: EditorView;
  ydoc: Y.Doc;
  model: SharedDocModel;
  controller: CommentsController;
  state: () => NonNullable<ReturnType<typeof commentsKey.getState>>;
}

const cleanups: (() => void)[] = [];
afterEach(() => cleanups.splice(0).forEach((f) => f()));

function setup(fixture: string, opts: { ids?: Record<string, string>; canEdit?: boolean; ydoc?: Y.Doc } = {}): Fixture {
  patchLayout();
  const ids = opts.ids ?? {};
  const ydoc = opts.ydoc ?? new Y.Doc();
  const plain = fixture.replace(/[[\]]/g, "");
  if (ydoc.getXmlFragment("prosemirror").length === 0)
    writeDocToYDoc(N.doc.create(null, [N.title.create(null, docSchema.text("T")), paragraph(plain, ids)]), ydoc);
  const model = new SharedDocModel(ydoc);
  const canEdit = opts.canEdit ?? true;
  const controller = createCommentsController({ model, canEdit, currentUserId: () => ME });
  const result = createEditorState({ ydoc, documentId: "d", canEdit, mayPopulate: true, openLink: () => {}, extraPlugins: { trailing: [controller.plugin] } });
  if (result.kind !== "ready") throw new Error("not ready");
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  const session = mountEditorView({ mount, state: result.state, editable: canEdit, documentId: "d", ydoc });
  cleanups.push(() => {
    session.destroy();
    mount.remove();
  });
  const view = session.view;
  const from = fixture.indexOf("[");
  if (from >= 0) {
    // Offsets in the fixture text map to positions inside the paragraph (after the title).
    const base = view.state.doc.child(0).nodeSize + 1;
    const textBefore = (s: string) => s.replace(/[{][^:]*:|[}*[\]]/g, "").length;
    const a = base + textBefore(fixture.slice(0, from));
    const b = base + textBefore(fixture.slice(0, fixture.indexOf("]")));
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, a, b)));
  }
  return { view, ydoc, model, controller, state: () => commentsKey.getState(view.state)! };
}

function record(ydoc: Y.Doc, id: string, extra: { parentId?: string; status?: string; author?: string; body?: string } = {}) {
  addCommentRecord(ydoc, {
    id,
    rootNode: extra.body ?? "text",
    parentId: extra.parentId ?? null,
    timestamp: new Date().toISOString(),
    status: extra.status ?? "published",
    authorPublicID: extra.author ?? ME,
  });
}

const flushMicrotasks = () => new Promise((r) => setTimeout(r, 0));
const pressOn = (el: Element) => el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }));

describe("comments behaviour", () => {
  it("adds a pending thread over the selection and makes it active", () => {
    const f = setup("Ab[cd]e");
    expect(f.controller.addCommentAtSelection()).toBe(true);
    const id = f.state().highlightedCommentId!;
    expect(render(f.view, { a: id })).toBe("Ab{a:cd}e");
    expect(f.state().commentsVisibileInDocumentState).toEqual([id]);
    expect(f.model.getCommentThread(id)).toMatchObject({ status: "pending_submission", authorPublicID: ME, parentId: null });
    // A press on the new thread's own text keeps the draft.
    pressOn(f.view.dom.querySelector(`[data-comment-id="${id}"]`)!);
    expect(f.model.getCommentThread(id)).not.toBeNull();
    expect(f.state().highlightedCommentId).toBe(id);
  });

  it("offers no comment on an empty selection or to a viewer", () => {
    expect(setup("Abcde").controller.addCommentAtSelection()).toBe(false);
    const viewer = setup("Ab[cd]e", { canEdit: false });
    expect(viewer.controller.addCommentAtSelection()).toBe(false);
    expect(viewer.model.getAllComments().size).toBe(0);
  });

  it("lists a mark spanning bold and plain text once, and deleting its thread clears every run", async () => {
    const t1 = randomUuid();
    const t2 = randomUuid();
    const f = setup("x{a:pl*ai*n}y{b:z}", { ids: { a: t1, b: t2 } });
    record(f.ydoc, t1);
    record(f.ydoc, t2);
    expect(f.state().commentsVisibileInDocumentState).toEqual([t1, t2]);
    window.dispatchEvent(new CustomEvent(DELETE_COMMENT_EVENT, { detail: t1 }));
    expect(render(f.view, { a: t1, b: t2 })).toBe("xplainy{b:z}");
    expect(
      f.view.state.doc
        .child(1)
        .child(1)
        .marks.map((m) => m.type.name),
    ).toEqual(["strong"]);
    expect(f.model.getCommentThread(t1)).toBeNull();
    await flushMicrotasks();
    expect(f.state().commentsVisibileInDocumentState).toEqual([t2]);
    expect(f.state().threads.has(t1)).toBe(false);
  });

  it("deleting a reply removes only that record and keeps the mark", () => {
    const root = randomUuid();
    const reply = randomUuid();
    const f = setup("a{r:bc}d", { ids: { r: root } });
    record(f.ydoc, root);
    record(f.ydoc, reply, { parentId: root });
    window.dispatchEvent(new CustomEvent(DELETE_COMMENT_EVENT, { detail: reply }));
    expect(render(f.view, { r: root })).toBe("a{r:bc}d");
    expect(f.model.getCommentThread(root)).not.toBeNull();
    expect(f.model.getCommentThread(reply)).toBeNull();
  });

  // A press outside the widgets: only a thread this client opened and never wrote is removed.
  it.each([
    { name: "own new thread, never posted", createdHere: true, status: "pending_submission", body: "", removed: true },
    { name: "own new thread posted empty", createdHere: true, status: "published", body: "", removed: true },
    { name: "own new thread with a posted body", createdHere: true, status: "published", body: "hi", removed: false },
    { name: "another user's draft", createdHere: false, status: "pending_submission", body: "", removed: false },
  ])("press outside: $name", ({ createdHere, status, body, removed }) => {
    const f = setup("Ab[cd]e");
    let id: string;
    if (createdHere) {
      f.controller.addCommentAtSelection();
      id = f.state().highlightedCommentId!;
      f.model.updateComment(id, { status, rootNode: body });
    } else {
      id = randomUuid();
      record(f.ydoc, id, { status, body, author: "someone-else" });
      const { from, to } = f.view.state.selection;
      f.view.dispatch(f.view.state.tr.addMark(from, to, M.comment.create({ commentId: id })));
      f.controller.highlight(id);
    }
    pressOn(document.body);
    expect(f.state().highlightedCommentId).toBeNull();
    expect(render(f.view, { a: id })).toBe(removed ? "Abcde" : "Ab{a:cd}e");
    expect(f.model.getCommentThread(id) === null).toBe(removed);
  });

  it("a press inside a thread widget keeps the thread; a press on marked text activates its thread", () => {
    const id = randomUuid();
    const f = setup("a{c:bc}d", { ids: { c: id } });
    record(f.ydoc, id);
    const mark = f.view.dom.querySelector(`[data-comment-id="${id}"]`)!;
    pressOn(mark);
    expect(f.state().highlightedCommentId).toBe(id);
    pressOn(f.view.dom.querySelector(`[data-comment-id="${id}"]`)!);
    expect(f.state().highlightedCommentId).toBe(id);
    expect(f.view.dom.querySelector(".comment-mark-active")?.textContent).toBe("bc");
    const widget = document.createElement("div");
    widget.setAttribute("data-comment-widget", "");
    widget.appendChild(document.createElement("button"));
    document.body.appendChild(widget);
    cleanups.push(() => widget.remove());
    pressOn(widget.firstChild as Element);
    expect(f.state().highlightedCommentId).toBe(id);
  });

  it("a mark without a thread is listed, left alone until asked, then removed once", async () => {
    const ghost = randomUuid();
    const f = setup("a{g:bc}d", { ids: { g: ghost } });
    let dispatches = 0;
    const original = f.view.dispatch.bind(f.view);
    f.view.dispatch = (tr) => {
      dispatches++;
      original(tr);
    };
    await flushMicrotasks();
    expect(f.state().commentsVisibileInDocumentState).toEqual([ghost]);
    expect(dispatches).toBe(0);
    f.controller.removeOrphanMark(ghost);
    await flushMicrotasks();
    expect(render(f.view, { g: ghost })).toBe("abcd");
    expect(dispatches).toBe(1);
  });

  it("a viewer's delete event and press outside write nothing", () => {
    const id = randomUuid();
    const f = setup("a{c:bc}d", { ids: { c: id }, canEdit: false });
    record(f.ydoc, id, { status: "pending_submission", body: "" });
    window.dispatchEvent(new CustomEvent(DELETE_COMMENT_EVENT, { detail: id }));
    f.controller.highlight(id);
    pressOn(document.body);
    expect(render(f.view, { c: id })).toBe("a{c:bc}d");
    expect(f.model.getCommentThread(id)).not.toBeNull();
  });

  it("follows replies and deletions written by another peer", async () => {
    const id = randomUuid();
    const f = setup("a{c:bc}d", { ids: { c: id } });
    record(f.ydoc, id);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(f.ydoc));
    peer.on("update", (u: Uint8Array) => Y.applyUpdate(f.ydoc, u));
    const reply = randomUuid();
    record(peer, reply, { parentId: id, author: "peer" });
    await flushMicrotasks();
    expect(
      f
        .state()
        .threads.get(id)!
        .map((c) => c.id),
    ).toEqual([id, reply]);
    f.controller.highlight(id);
    new SharedDocModel(peer).deleteComment(id);
    await flushMicrotasks();
    expect(f.state().threads.has(id)).toBe(false);
    expect(f.state().highlightedCommentId).toBeNull();
  });
});

describe("which changes can move comment marks", () => {
  // Fixture: title "T" (positions 0-3), then the paragraph "ab{c:cd}ef" starting at 3 (text from 4).
  const id = "c";
  const state = EditorState.create({
    schema: docSchema,
    doc: N.doc.create(null, [N.title.create(null, docSchema.text("T")), paragraph("ab{c:cd}ef", { c: id }), N.paragraph.create(null, docSchema.text("zz"))]),
  });
  const commented = (text: string) => docSchema.text(text, [M.comment.create({ commentId: "other" })]);
  it.each<[string, (tr: Transaction) => Transaction, boolean]>([
    ["typing in another paragraph", (tr) => tr.insertText("x", 11), false],
    ["typing before the commented text", (tr) => tr.insertText("x", 5), false],
    ["typing inside the commented text", (tr) => tr.insertText("x", 7), true],
    ["deleting across the commented text", (tr) => tr.delete(5, 9), true],
    ["deleting the paragraph holding it", (tr) => tr.delete(3, 11), true],
    ["bold over the commented text", (tr) => tr.addMark(4, 10, M.strong.create()), false],
    ["a new comment mark", (tr) => tr.addMark(12, 14, M.comment.create({ commentId: "n" })), true],
    ["pasting commented text elsewhere", (tr) => tr.insert(12, commented("pp")), true],
  ])("%s: %s", (_name, change, expected) => {
    expect(touchesComments(change(state.tr))).toBe(expected);
  });
});
