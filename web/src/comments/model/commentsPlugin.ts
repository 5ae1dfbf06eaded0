// The "comments" editor behaviour: which threads are anchored in the text,
// which one is active, and the actions that add, highlight and delete them.
//
// The plugin state is pure; writes to the shared document go through the
// action helpers in commentActions.ts, which write first (the model's checks
// can refuse) and then dispatch the matching metadata.
import { Plugin, PluginKey, type EditorState, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet, type EditorView } from "prosemirror-view";
import type { ParsedComment, SharedDocModel } from "../../document";
import { commentIdAtTarget, scanCommentMarks } from "./commentMarks";
import { readThreads } from "./threads";

export interface CommentsPluginState {
  /** Every record by id. */
  comments: Map<string, ParsedComment>;
  /** Records of each thread by root id, root first. */
  threads: Map<string, ParsedComment[]>;
  /** Ids of the comment marks in document order, each once. */
  commentsVisibileInDocumentState: string[];
  highlightedCommentId: string | null;
  /** Root ids of the threads this client created in this session. */
  createdHere: ReadonlySet<string>;
  decorations: DecorationSet;
}

export type CommentsAction =
  | { type: "add-comment"; comment: ParsedComment }
  | { type: "highlight-comment"; id: string }
  | { type: "unhighlight-comment" }
  | { type: "delete-comment"; id: string }
  | { type: "threads-changed"; threads: Map<string, ParsedComment[]> };

export const commentsKey = new PluginKey<CommentsPluginState>("comments");

/** The selection toolbar marks the text and writes the record itself, naming the id here. */
export const TOOLBAR_ADD_COMMENT_META = "addComment";

export const DELETE_COMMENT_EVENT = "delete-comment-custom-event";

/** Elements inside a thread widget carry this attribute; a press there keeps the thread active. */
export const COMMENT_WIDGET_ATTR = "data-comment-widget";

function indexComments(threads: Map<string, ParsedComment[]>): Map<string, ParsedComment> {
  const out = new Map<string, ParsedComment>();
  for (const records of threads.values()) for (const c of records) out.set(c.id, c);
  return out;
}

function sameIds(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

function scan(doc: EditorState["doc"], highlighted: string | null) {
  try {
    return scanCommentMarks(doc, highlighted);
  } catch (error) {
    console.error("[comments]", error);
    return { ids: [], ranges: [] };
  }
}

function decorate(doc: EditorState["doc"], ranges: { from: number; to: number }[]): DecorationSet {
  if (ranges.length === 0) return DecorationSet.empty;
  return DecorationSet.create(
    doc,
    ranges.map((r) => Decoration.inline(r.from, r.to, { class: "comment-mark-active" })),
  );
}

/**
 * Whether a change can alter the comment marks: a step whose replaced range
 * held a comment mark before or holds one after. Typing elsewhere in a long
 * document then costs no walk over it.
 */
export function touchesComments(tr: Transaction): boolean {
  const type = tr.doc.type.schema.marks.comment;
  if (!type) return false;
  for (let i = 0; i < tr.steps.length; i++) {
    const before = tr.docs[i];
    const after = i + 1 < tr.docs.length ? tr.docs[i + 1] : tr.doc;
    const step = tr.steps[i];
    // Mark steps name their mark; only comment marks matter.
    const mark = (step as unknown as { mark?: { type: unknown } }).mark;
    if (mark) {
      if (mark.type === type) return true;
      continue;
    }
    // Steps without ranges (attribute changes) leave text marks alone.
    let touched = false;
    step.getMap().forEach((oldStart, oldEnd, newStart, newEnd) => {
      touched ||= before.rangeHasMark(oldStart, oldEnd, type) || after.rangeHasMark(newStart, newEnd, type);
    });
    if (touched) return true;
  }
  return false;
}

interface CommentsPluginOptions {
  model: SharedDocModel | null;
  canEdit: boolean;
  /** Called after every transaction with the new state (the page keeps the panel in step). */
  onUpdate?: (state: CommentsPluginState, view: EditorView) => void;
  /** A press outside every thread widget while a thread is active. */
  onPressOutside?: (view: EditorView) => void;
  /** The delete event of a comment. */
  onDeleteRequest?: (view: EditorView, id: string) => void;
  /** The add-comment shortcut. */
  onAddCommentKey?: (view: EditorView) => boolean;
  /** The editor closed. */
  onDestroy?: () => void;
}

export function commentsPlugin(options: CommentsPluginOptions): Plugin<CommentsPluginState> {
  return new Plugin<CommentsPluginState>({
    key: commentsKey,
    state: {
      init(_, state) {
        const threads = options.model ? readThreads(options.model) : new Map<string, ParsedComment[]>();
        const { ids } = scan(state.doc, null);
        return {
          comments: indexComments(threads),
          threads,
          commentsVisibileInDocumentState: ids,
          highlightedCommentId: null,
          createdHere: new Set(),
          decorations: DecorationSet.empty,
        };
      },
      apply(tr: Transaction, prev: CommentsPluginState, _old, next: EditorState): CommentsPluginState {
        const action = tr.getMeta(commentsKey) as CommentsAction | undefined;
        const toolbarId = tr.getMeta(TOOLBAR_ADD_COMMENT_META) as string | undefined;
        if (!action && !toolbarId && !tr.docChanged) return prev;

        let { comments, threads, highlightedCommentId, createdHere } = prev;
        if (action?.type === "add-comment") {
          const c = action.comment;
          comments = new Map(comments).set(c.id, c);
          const rootId = c.parentId ?? c.id;
          const records = threads.get(rootId) ?? [];
          threads = new Map(threads).set(rootId, c.parentId ? [...records, c] : [c, ...records.filter((r) => r.id !== c.id)]);
          highlightedCommentId = rootId;
          if (!c.parentId) createdHere = new Set(createdHere).add(c.id);
        } else if (action?.type === "highlight-comment") {
          highlightedCommentId = action.id;
        } else if (action?.type === "unhighlight-comment") {
          highlightedCommentId = null;
        } else if (action?.type === "delete-comment") {
          if (highlightedCommentId === action.id) highlightedCommentId = null;
          comments = new Map(comments);
          comments.delete(action.id);
          threads = new Map(threads);
          if (threads.has(action.id)) threads.delete(action.id);
          else
            for (const [root, records] of threads)
              if (records.some((r) => r.id === action.id))
                threads.set(
                  root,
                  records.filter((r) => r.id !== action.id),
                );
        } else if (action?.type === "threads-changed") {
          threads = action.threads;
          comments = indexComments(threads);
          // Another window or user removed the active thread.
          if (highlightedCommentId && !threads.has(highlightedCommentId) && !createdHere.has(highlightedCommentId)) highlightedCommentId = null;
        }
        if (toolbarId) {
          createdHere = new Set(createdHere).add(toolbarId);
          highlightedCommentId = toolbarId;
        }

        const needsScan = highlightedCommentId !== prev.highlightedCommentId || (tr.docChanged && touchesComments(tr));
        if (!needsScan) {
          const decorations = tr.docChanged ? prev.decorations.map(tr.mapping, tr.doc) : prev.decorations;
          return { ...prev, comments, threads, highlightedCommentId, createdHere, decorations };
        }
        const { ids, ranges } = scan(next.doc, highlightedCommentId);
        return {
          comments,
          threads,
          commentsVisibileInDocumentState: sameIds(ids, prev.commentsVisibileInDocumentState) ? prev.commentsVisibileInDocumentState : ids,
          highlightedCommentId,
          createdHere,
          decorations: decorate(next.doc, ranges),
        };
      },
    },
    props: {
      decorations: (state) => commentsKey.getState(state)?.decorations,
      handleDOMEvents: {
        mousedown(view, event) {
          const id = commentIdAtTarget(event.target, view.dom);
          if (!id || event.button !== 0) return false;
          view.dispatch(view.state.tr.setMeta(commentsKey, { type: "highlight-comment", id } satisfies CommentsAction));
          (view.dom as HTMLElement).blur();
          event.preventDefault();
          return true;
        },
      },
      handleKeyDown(view, event) {
        const mod = event.ctrlKey || event.metaKey;
        if (options.canEdit && mod && event.altKey && event.key.toLowerCase() === "m") return options.onAddCommentKey?.(view) ?? false;
        return false;
      },
    },
    view(view) {
      const doc = view.dom.ownerDocument;
      const win = doc.defaultView;
      let scheduled = false;
      const observer = () => {
        if (scheduled) return;
        scheduled = true;
        // Shared-document observers run inside its transaction, possibly inside a dispatch.
        queueMicrotask(() => {
          scheduled = false;
          if (view.isDestroyed || !options.model) return;
          view.dispatch(
            view.state.tr
              .setMeta(commentsKey, { type: "threads-changed", threads: readThreads(options.model) } satisfies CommentsAction)
              .setMeta("addToHistory", false),
          );
        });
      };
      const threadsMap = options.model?.getCommentThreadsMap();
      threadsMap?.observeDeep(observer);
      const onPress = (event: Event) => {
        const active = commentsKey.getState(view.state)?.highlightedCommentId;
        if (!active) return;
        const target = event.target instanceof Element ? event.target : null;
        if (target?.closest(`[${COMMENT_WIDGET_ATTR}]`)) return;
        // A press on the active thread's own text keeps it (and its unwritten draft).
        if (view.dom.contains(target) && commentIdAtTarget(target, view.dom) === active) return;
        options.onPressOutside?.(view);
      };
      const onDelete = (event: Event) => {
        const id = (event as CustomEvent<unknown>).detail;
        if (typeof id === "string") options.onDeleteRequest?.(view, id);
      };
      doc.addEventListener("mousedown", onPress, true);
      win?.addEventListener(DELETE_COMMENT_EVENT, onDelete);
      options.onUpdate?.(commentsKey.getState(view.state)!, view);
      return {
        update(v) {
          options.onUpdate?.(commentsKey.getState(v.state)!, v);
        },
        destroy() {
          threadsMap?.unobserveDeep(observer);
          doc.removeEventListener("mousedown", onPress, true);
          win?.removeEventListener(DELETE_COMMENT_EVENT, onDelete);
          options.onDestroy?.();
        },
      };
    },
  });
}
