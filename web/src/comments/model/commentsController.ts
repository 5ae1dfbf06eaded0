// One document's comments: the editor behaviour, the actions the panel calls,
// and a small store the React views subscribe to.
import type { Node as PMNode } from "prosemirror-model";
import type { EditorView } from "prosemirror-view";
import { commentSchema, randomUuid, type CommentChanges, type ParsedComment, type SharedDocModel } from "../../document";
import { removeCommentMark } from "./commentMarks";
import { commentsKey, commentsPlugin, type CommentsAction, type CommentsPluginState } from "./commentsPlugin";
import { createCommentDrafts } from "./drafts";
import { isEmptyBody } from "./threads";

interface CommentsSnapshot {
  visibleIds: string[];
  highlightedCommentId: string | null;
  threads: Map<string, ParsedComment[]>;
  comments: Map<string, ParsedComment>;
}

interface CommentsControllerOptions {
  model: SharedDocModel | null;
  canEdit: boolean;
  currentUserId: () => string | null;
  now?: () => Date;
}

const EMPTY: CommentsSnapshot = { visibleIds: [], highlightedCommentId: null, threads: new Map(), comments: new Map() };

export type CommentsController = ReturnType<typeof createCommentsController>;

export function createCommentsController(options: CommentsControllerOptions) {
  const { model, canEdit } = options;
  const now = options.now ?? (() => new Date());
  let view: EditorView | null = null;
  let snapshot: CommentsSnapshot = EMPTY;
  const listeners = new Set<() => void>();
  const docListeners = new Set<() => void>();
  let lastDoc: PMNode | null = null;
  const drafts = createCommentDrafts();

  const setStatus = (id: string, changes: CommentChanges) => {
    if (!canEdit || !model) return;
    try {
      model.updateComment(id, changes);
    } catch (error) {
      // The comment went meanwhile (deleted by its thread's author).
      console.warn("[comments] update", error);
    }
  };

  /**
   * The stored "editing" status says someone is editing right now. It ends
   * with this editor: edits left open here are ended, and an own comment found
   * "editing" when the editor opens (a window closed mid-edit) is published again.
   */
  const endOpenEdits = () => {
    for (const id of [...drafts.editing()]) {
      drafts.endEdit(id);
      setStatus(id, { status: "published" });
    }
  };
  const repairStaleEdits = () => {
    const me = options.currentUserId();
    if (!model || !canEdit || !me) return;
    let all: Map<string, ParsedComment>;
    try {
      all = model.getAllComments();
    } catch {
      return;
    }
    for (const c of all.values()) {
      if (c.status === "editing" && c.authorPublicID === me && !drafts.editing().has(c.id)) setStatus(c.id, { status: "published" });
    }
  };
  let repaired = false;

  const onUpdate = (s: CommentsPluginState, v: EditorView) => {
    view = v;
    if (!repaired) {
      repaired = true;
      // Not inside the view's own construction or update: the write comes back through the observer.
      queueMicrotask(repairStaleEdits);
    }
    const next = {
      visibleIds: s.commentsVisibileInDocumentState,
      highlightedCommentId: s.highlightedCommentId,
      threads: s.threads,
      comments: s.comments,
    };
    const changed = (Object.keys(next) as (keyof CommentsSnapshot)[]).some((k) => next[k] !== snapshot[k]);
    if (changed) {
      snapshot = next;
      listeners.forEach((l) => l());
    }
    if (lastDoc !== v.state.doc) {
      lastDoc = v.state.doc;
      docListeners.forEach((l) => l());
    }
  };

  const dispatchAction = (v: EditorView, action: CommentsAction) => v.dispatch(v.state.tr.setMeta(commentsKey, action).setMeta("addToHistory", false));

  const state = (v: EditorView) => commentsKey.getState(v.state);

  const readRoot = (id: string): ParsedComment | null => {
    try {
      return model?.getCommentThread(id) ?? null;
    } catch {
      return null;
    }
  };

  /** Deletes a thread (with its marks in every run) or one reply. */
  function deleteComment(v: EditorView, id: string): void {
    if (!canEdit || !model) return;
    const isThread = model.getCommentThreadsMap().has(id) || state(v)?.threads.has(id);
    if (isThread) {
      const tr = removeCommentMark(v.state.tr, id).setMeta(commentsKey, { type: "delete-comment", id } satisfies CommentsAction);
      v.dispatch(tr);
    } else {
      dispatchAction(v, { type: "delete-comment", id });
    }
    try {
      model.deleteComment(id);
    } catch (error) {
      // A mark copied from elsewhere can carry an id that is no comment id at all.
      console.warn("[comments] delete", error);
    }
  }

  /** A press outside the widgets: drop this client's unwritten thread, else just unhighlight. */
  function pressOutside(v: EditorView): void {
    const s = state(v);
    const id = s?.highlightedCommentId;
    if (!s || !id) return;
    // The shared document, not the plugin state: its observer reports on the next microtask.
    const root = readRoot(id);
    const unwritten = !root || root.status === "pending_submission" || isEmptyBody(root);
    if (canEdit && s.createdHere.has(id) && unwritten) deleteComment(v, id);
    else dispatchAction(v, { type: "unhighlight-comment" });
  }

  /** Marks the selected text and opens a new pending thread on it. */
  function addCommentAtSelection(v: EditorView): boolean {
    const { from, to, empty } = v.state.selection;
    const markType = v.state.schema.marks.comment;
    if (!canEdit || !model || empty || !markType) return false;
    const comment: ParsedComment = {
      id: randomUuid(),
      rootNode: commentSchema.topNodeType.create(),
      parentId: null,
      timestamp: now().toISOString(),
      status: "pending_submission",
      authorPublicID: options.currentUserId(),
    };
    model.addComment(comment);
    const tr = v.state.tr.addMark(from, to, markType.create({ commentId: comment.id }));
    v.dispatch(tr.setMeta(commentsKey, { type: "add-comment", comment } satisfies CommentsAction));
    return true;
  }

  const plugin = commentsPlugin({
    model,
    canEdit,
    onUpdate,
    onPressOutside: pressOutside,
    onDeleteRequest: deleteComment,
    onAddCommentKey: addCommentAtSelection,
    onDestroy: endOpenEdits,
  });
  // Closing the window ends the edit too; the editor's own teardown may not run then.
  globalThis.addEventListener?.("pagehide", endOpenEdits);

  return {
    plugin,
    model,
    canEdit,
    currentUserId: options.currentUserId,
    getView: () => view,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    /** Called after every change of the document text (anchors may have moved). */
    onDocChange(listener: () => void) {
      docListeners.add(listener);
      return () => docListeners.delete(listener);
    },
    getSnapshot: () => snapshot,
    highlight(id: string) {
      if (view) dispatchAction(view, { type: "highlight-comment", id });
    },
    unhighlight() {
      if (view) dispatchAction(view, { type: "unhighlight-comment" });
    },
    addCommentAtSelection: () => (view ? addCommentAtSelection(view) : false),
    deleteComment: (id: string) => view && deleteComment(view, id),
    pressOutside: () => view && pressOutside(view),
    addReply(rootId: string, body: PMNode): void {
      if (!canEdit || !model) return;
      const comment: ParsedComment = {
        id: randomUuid(),
        rootNode: body,
        parentId: rootId,
        timestamp: now().toISOString(),
        status: "published",
        authorPublicID: options.currentUserId(),
      };
      model.addComment(comment);
      if (view) dispatchAction(view, { type: "add-comment", comment });
    },
    updateComment(id: string, changes: CommentChanges): void {
      if (!canEdit || !model) return;
      model.updateComment(id, changes);
    },
    drafts,
    /** Starts editing a published comment: stored as "editing" until saved, cancelled or the editor closes. */
    beginEdit(id: string): void {
      if (!canEdit || !model) return;
      setStatus(id, { status: "editing" });
      drafts.beginEdit(id);
    },
    /** Ends an edit: saved with a new body, or cancelled (the stored body stays). */
    endEdit(id: string, body?: PMNode): void {
      drafts.endEdit(id);
      setStatus(id, body ? { status: "published", rootNode: body } : { status: "published" });
    },
    /** The editor is gone for good: no edit stays open. */
    dispose(): void {
      globalThis.removeEventListener?.("pagehide", endOpenEdits);
      endOpenEdits();
    },
    /** A mark whose thread no longer exists: remove it from the text, once, on request. */
    removeOrphanMark(id: string): void {
      if (!canEdit || !view) return;
      view.dispatch(removeCommentMark(view.state.tr, id).setMeta(commentsKey, { type: "unhighlight-comment" } satisfies CommentsAction));
    },
  };
}
