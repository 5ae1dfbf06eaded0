// Where the caret goes when a document opens. A document without a title (a new
// one, or one whose title was never written) opens with the caret in its title,
// so typing starts at once; a titled document keeps the focus where the user has
// it (the page, a search box) until they click into the text.
import { TextSelection, type EditorState } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";

/** The selection to open with, or null to leave the focus alone. */
export function openingCaret(state: EditorState): TextSelection | null {
  const first = state.doc.firstChild;
  if (!first || first.type.name !== "title" || first.textContent.trim() !== "") return null;
  return TextSelection.create(state.doc, 1 + first.content.size);
}

function isTextField(el: Element | null): boolean {
  if (!el) return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || (el as HTMLElement).isContentEditable;
}

/**
 * Puts the caret in an empty title unless the user is typing in another field.
 * A focused button (the "New" button that made the document) does not count.
 */
export function placeOpeningCaret(view: EditorView, activeElement: Element | null = document.activeElement): boolean {
  const busy = isTextField(activeElement) && !view.dom.contains(activeElement);
  if (busy || !view.editable) return false;
  const selection = openingCaret(view.state);
  if (!selection) return false;
  view.dispatch(view.state.tr.setSelection(selection).setMeta("addToHistory", false));
  view.focus();
  return true;
}
