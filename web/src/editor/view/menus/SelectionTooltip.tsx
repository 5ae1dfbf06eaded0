import type { MarkType } from "prosemirror-model";
import { useEffect, useRef } from "react";
import { TextSelection, type EditorState, type Transaction } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { addCommentRecord, docSchema, randomUuid } from "../../../document";
import { toggleEm, toggleHighlight, toggleInlineCode, toggleStrike, toggleStrong, toggleUnderline } from "../../commands";
import { TOOLBAR_ADD_COMMENT_META } from "../../../comments/model/commentsPlugin";
import type * as Y from "yjs";
import { boxAt, useViewState } from "./useViewState";

const M = docSchema.marks;
const BUTTONS = [
  { cmd: "b", label: "Bold selection", tip: "Bold", keys: "Ctrl+B", mark: M.strong, run: toggleStrong, glyph: <b>B</b> },
  { cmd: "i", label: "Italic selection", tip: "Italic", keys: "Ctrl+I", mark: M.em, run: toggleEm, glyph: <i>I</i> },
  { cmd: "u", label: "Underline selection", tip: "Underline", keys: "Ctrl+U", mark: M.underline, run: toggleUnderline, glyph: <u>U</u> },
  { cmd: "s", label: "Strikethrough selection", tip: "Strikethrough", keys: "Shift+Ctrl+U", mark: M.strike, run: toggleStrike, glyph: <s>S</s> },
  { cmd: "c", label: "Code selection", tip: "Code", keys: "Alt+Ctrl+C", mark: M.inlineCode, run: toggleInlineCode, glyph: <code>{"<>"}</code> },
  {
    cmd: "h",
    label: "Highlight selection",
    tip: "Highlight",
    keys: "Shift+Ctrl+E",
    mark: M.highlight,
    run: toggleHighlight,
    glyph: <span className="tooltip-hl">H</span>,
  },
];

const TOOLTIP_WIDTH = 278;
const TOOLTIP_HEIGHT = 40;

function markAcross(view: EditorView, type: MarkType): boolean {
  const { from, to } = view.state.selection;
  let all = true;
  let any = false;
  view.state.doc.nodesBetween(from, to, (n) => {
    if (!n.isText) return true;
    any = true;
    if (!type.isInSet(n.marks)) all = false;
    return false;
  });
  return any && all;
}

/** Placement of the toolbar for a selection, relative to the editor column. */
export function tooltipPlacement(
  from: { left: number; top: number; bottom: number },
  to: { left: number; top: number; right: number },
  columnWidth: number,
  downwards: boolean,
): { left: number; top: number; oneLine: boolean } {
  const oneLine = Math.abs(from.top - to.top) <= 2;
  let left = oneLine ? Math.max(from.left + 3, (from.left + to.right) / 2) - TOOLTIP_WIDTH / 2 : columnWidth / 2 - TOOLTIP_WIDTH / 2;
  left = Math.max(20, Math.min(left, columnWidth - TOOLTIP_WIDTH - 20));
  const above = from.top - TOOLTIP_HEIGHT - 15;
  const top = oneLine || downwards ? above : from.bottom + 15;
  return { left, top, oneLine };
}

/** The selection collapsed to its end, or null when there is no text range to collapse. */
function collapseToEnd(state: EditorState): Transaction | null {
  const sel = state.selection;
  if (!(sel instanceof TextSelection) || sel.empty) return null;
  return state.tr.setSelection(TextSelection.create(state.doc, sel.to));
}

/**
 * A press on the selected text may start dragging it to a new place; WebKit
 * starts that drag only while the selection still covers the pressed point, and
 * a press without a drag collapses the selection there by itself.
 */
export function pressOnSelectedText(view: EditorView, e: MouseEvent): boolean {
  if (!view.dom.contains(e.target as Node)) return false;
  const at = view.posAtCoords({ left: e.clientX, top: e.clientY });
  const { from, to } = view.state.selection;
  return !!at && at.pos > from && at.pos < to;
}

export function SelectionTooltip({
  view,
  host,
  ydoc,
  userPublicId,
  onComment,
}: {
  view: EditorView;
  host: HTMLElement | null;
  ydoc: Y.Doc | null;
  userPublicId: string | null;
  onComment?: (commentId: string) => void;
}) {
  const state = useViewState(view);
  const sel = state.selection;
  const shown = sel instanceof TextSelection && !sel.empty && view.hasFocus();
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!shown) return;
    const onDown = (e: MouseEvent) => {
      // Shift extends the range and the secondary button opens the context
      // menu (copy): both need the selection as it stands.
      if (e.button !== 0 || e.shiftKey || root.current?.contains(e.target as Node)) return;
      if (pressOnSelectedText(view, e)) return;
      const tr = collapseToEnd(view.state);
      if (tr) view.dispatch(tr);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [shown, view]);

  // Ctrl+Alt+M comments on the selection from the keyboard (the editor keeps Tab, so
  // the toolbar's button cannot be reached by tabbing).
  const commentKey = useRef<() => void>(() => {});
  useEffect(() => {
    if (!shown) return;
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || !e.altKey || e.code !== "KeyM") return;
      e.preventDefault();
      commentKey.current();
    };
    view.dom.addEventListener("keydown", onKey);
    return () => view.dom.removeEventListener("keydown", onKey);
  }, [shown, view]);

  if (!shown) return null;
  const inCode = sel.$from.parent.type === docSchema.nodes.codeBlock && sel.$from.sameParent(sel.$to);
  const codeLift = (pos: number) =>
    state.doc
      .resolve(pos)
      .marks()
      .some((m) => m.type === M.inlineCode)
      ? 4
      : 0;
  const a = boxAt(view, sel.from, host);
  const b = boxAt(view, sel.to, host);
  a.top -= codeLift(sel.from);
  b.top -= codeLift(sel.to);
  const place = tooltipPlacement(a, b, host?.clientWidth ?? 700, sel.head > sel.anchor);

  const addComment = () => {
    if (!ydoc) return;
    const id = randomUuid();
    try {
      addCommentRecord(ydoc, {
        id,
        rootNode: "",
        timestamp: new Date().toISOString(),
        status: "pending_submission",
        parentId: null,
        authorPublicID: userPublicId,
      });
    } catch (error) {
      console.error("[SelectionTooltip] comment not created", error);
      return;
    }
    view.dispatch(view.state.tr.addMark(sel.from, sel.to, M.comment.create({ commentId: id })).setMeta(TOOLBAR_ADD_COMMENT_META, id));
    onComment?.(id);
  };
  commentKey.current = addComment;

  return (
    <div
      ref={root}
      className="selection-tooltip"
      role="toolbar"
      aria-label="Format selection"
      style={{ left: place.left, top: place.top }}
      onMouseDown={(e) => e.preventDefault()}
    >
      {BUTTONS.map((btn) => {
        const disabled = inCode && (btn.cmd === "c" || btn.cmd === "i");
        return (
          <button
            key={btn.cmd}
            type="button"
            aria-label={btn.label}
            title={`${btn.tip} (${btn.keys})`}
            disabled={disabled}
            className={markAcross(view, btn.mark) ? "active" : ""}
            onClick={() => {
              btn.run(view.state, view.dispatch);
              view.focus();
            }}
          >
            {btn.glyph}
          </button>
        );
      })}
      <span className="selection-tooltip-divider" />
      <button type="button" aria-label="Add comment to selection" aria-keyshortcuts="Control+Alt+M" title="Add Comment (Ctrl+Alt+M)" onClick={addComment}>
        <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
          <path d="M3 3h10v7H7l-3 3v-3H3z" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinejoin="round" />
        </svg>
      </button>
    </div>
  );
}
