// Cutting a cell selection. The view's own cut only empties the cells; here the
// cells go to the clipboard as HTML and as a tab-separated grid, and whole rows,
// columns or the table are removed the way Backspace removes them.
import { Plugin } from "prosemirror-state";
import { CellSelection } from "prosemirror-tables";
import type { EditorView } from "prosemirror-view";
import { deleteCells } from "../commands";

/** The selected cells as text: cells joined by tabs, rows by line feeds. */
export function cellsText(sel: CellSelection): string {
  const rows = new Map<number, string[]>();
  sel.forEachCell((cell, pos) => {
    const row = sel.$anchorCell.doc.resolve(pos).before();
    if (!rows.has(row)) rows.set(row, []);
    rows.get(row)!.push(cell.textBetween(0, cell.content.size, "\n"));
  });
  return [...rows.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([, cells]) => cells.join("\t"))
    .join("\n");
}

/** Writes the selected cells to `data` and deletes them; false when no cells are selected. */
export function cutCells(view: EditorView, data: DataTransfer | null): boolean {
  const sel = view.state.selection;
  if (!(sel instanceof CellSelection)) return false;
  if (data) {
    const { dom } = view.serializeForClipboard(sel.content());
    data.clearData();
    data.setData("text/html", dom.innerHTML);
    data.setData("text/plain", cellsText(sel));
  }
  if (!deleteCells(view.state, view.dispatch)) {
    view.dispatch(view.state.tr.deleteSelection().scrollIntoView().setMeta("uiEvent", "cut"));
  }
  return true;
}

export function cellCutPlugin(): Plugin {
  return new Plugin({
    props: {
      handleDOMEvents: {
        cut(view, event) {
          if (!(view.state.selection instanceof CellSelection)) return false;
          event.preventDefault();
          return cutCells(view, event.clipboardData);
        },
      },
    },
  });
}
