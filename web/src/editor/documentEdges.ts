// Ctrl+Home and Ctrl+End (with Shift, extending the selection) move through
// the document itself, not the page: wrappers far off screen keep their blocks
// out of the page (grouping/parking.ts), so the browser's own move would stop
// at the last block it can see. Folded sections stay folded: the move stops
// where the page shows the last text.
import { Selection, TextSelection, type Command } from "prosemirror-state";
import { shownPosition } from "./plugins/headingCollapse";

export function toDocumentEdge(edge: "start" | "end", extend: boolean): Command {
  return (state, dispatch) => {
    let target = edge === "start" ? Selection.atStart(state.doc) : Selection.atEnd(state.doc);
    // A folded last section: the end is the last place shown, as the browser's own move would find it.
    const shown = shownPosition(state, target.head);
    if (shown !== target.head) target = TextSelection.create(state.doc, shown);
    const sel = extend ? TextSelection.between(state.selection.$anchor, edge === "start" ? target.$from : target.$to) : target;
    dispatch?.(state.tr.setSelection(sel).scrollIntoView());
    return true;
  };
}
