// Ctrl+Home and Ctrl+End (with Shift, extending the selection) move through
// the document itself, not the page: wrappers far off screen keep their blocks
// out of the page (grouping/parking.ts), so the browser's own move would stop
// at the last block it can see.
import { Selection, TextSelection, type Command } from "prosemirror-state";

export function toDocumentEdge(edge: "start" | "end", extend: boolean): Command {
  return (state, dispatch) => {
    const target = edge === "start" ? Selection.atStart(state.doc) : Selection.atEnd(state.doc);
    const sel = extend ? TextSelection.between(state.selection.$anchor, edge === "start" ? target.$from : target.$to) : target;
    dispatch?.(state.tr.setSelection(sel).scrollIntoView());
    return true;
  };
}
