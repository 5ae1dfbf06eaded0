// Controls around the table holding the selection: row and column selectors
// (Shift extends a row or column selection), an insertion dot after each row
// and column, buttons adding a last row or column, and a select-all corner.
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "prosemirror-state";
import { addColumn, addRow, CellSelection, TableMap } from "prosemirror-tables";
import type { EditorView } from "prosemirror-view";

export const tableOverlayKey = new PluginKey("tableOverlay");

/** The table around the selection: its node and position. */
export function tableAt(state: EditorState): { node: PMNode; pos: number } | null {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) {
    const node = $from.node(d);
    if (node.type.spec.tableRole === "table") return { node, pos: $from.before(d) };
  }
  return null;
}

function cellPos(table: { node: PMNode; pos: number }, row: number, col: number): number {
  const map = TableMap.get(table.node);
  return table.pos + 1 + map.map[row * map.width + col];
}

/** Selects a whole row or column; with `extend`, from the far end of the current row/column selection. */
export function selectLine(state: EditorState, kind: "row" | "col", index: number, extend = false): Transaction | null {
  const table = tableAt(state);
  if (!table) return null;
  const $head = state.doc.resolve(cellPos(table, kind === "row" ? index : 0, kind === "col" ? index : 0));
  const sel = state.selection;
  let $anchor = $head;
  if (extend && sel instanceof CellSelection && (kind === "row" ? sel.isRowSelection() : sel.isColSelection())) {
    const map = TableMap.get(table.node);
    const a = map.findCell(sel.$anchorCell.pos - table.pos - 1);
    const h = map.findCell(sel.$headCell.pos - table.pos - 1);
    const farther =
      kind === "row"
        ? Math.abs(a.top - index) >= Math.abs(h.top - index)
          ? sel.$anchorCell
          : sel.$headCell
        : Math.abs(a.left - index) >= Math.abs(h.left - index)
          ? sel.$anchorCell
          : sel.$headCell;
    $anchor = farther;
  }
  return state.tr.setSelection(kind === "row" ? CellSelection.rowSelection($anchor, $head) : CellSelection.colSelection($anchor, $head));
}

export function selectAllCells(state: EditorState): Transaction | null {
  const table = tableAt(state);
  if (!table) return null;
  const map = TableMap.get(table.node);
  const $first = state.doc.resolve(table.pos + 1 + map.map[0]);
  const $last = state.doc.resolve(table.pos + 1 + map.map[map.map.length - 1]);
  return state.tr.setSelection(new CellSelection($first, $last));
}

/** Adds a row after `row` (or a column after `col`); the cursor goes back to text near where it was. */
export function insertLine(state: EditorState, kind: "row" | "col", index: number): Transaction | null {
  const table = tableAt(state);
  if (!table) return null;
  const map = TableMap.get(table.node);
  const rect = { map, tableStart: table.pos + 1, table: table.node, left: 0, top: 0, right: map.width, bottom: map.height };
  const before = state.selection.from;
  const tr = kind === "row" ? addRow(state.tr, rect, index + 1) : addColumn(state.tr, rect, index + 1);
  return tr.setSelection(TextSelection.near(tr.doc.resolve(tr.mapping.map(before))));
}

function button(cls: string, label: string, onPress: (e: MouseEvent) => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.setAttribute("aria-label", label);
  b.title = label;
  b.addEventListener("mousedown", (e) => {
    e.preventDefault();
    onPress(e);
  });
  return b;
}

function draw(view: EditorView, layer: HTMLElement): void {
  layer.replaceChildren();
  const table = tableAt(view.state);
  const host = layer.offsetParent as HTMLElement | null;
  if (!table || !host || !view.editable) return;
  const dom = view.nodeDOM(table.pos) as HTMLElement | null;
  const tableEl = dom?.querySelector?.("table") ?? (dom?.tagName === "TABLE" ? dom : null);
  if (!tableEl) return;
  const base = host.getBoundingClientRect();
  const box = tableEl.getBoundingClientRect();
  const run = (tr: Transaction | null) => tr && view.dispatch(tr);
  const place = (el: HTMLElement, left: number, top: number, width?: number, height?: number) => {
    el.style.left = `${left - base.left}px`;
    el.style.top = `${top - base.top}px`;
    if (width !== undefined) el.style.width = `${width}px`;
    if (height !== undefined) el.style.height = `${height}px`;
    layer.appendChild(el);
  };
  const rows = Array.from(tableEl.querySelectorAll(":scope > tbody > tr, :scope > tr")) as HTMLElement[];
  rows.forEach((row, i) => {
    const r = row.getBoundingClientRect();
    place(
      button("table-row-selector", `Select row ${i + 1}`, (e) => run(selectLine(view.state, "row", i, e.shiftKey))),
      box.left - 14,
      r.top,
      10,
      r.height,
    );
    place(
      button("table-insert-dot", `Add a row after row ${i + 1}`, () => run(insertLine(view.state, "row", i))),
      box.left - 16,
      r.bottom - 4,
    );
  });
  const cells = rows[0] ? (Array.from(rows[0].children) as HTMLElement[]) : [];
  cells.forEach((cell, i) => {
    const c = cell.getBoundingClientRect();
    place(
      button("table-col-selector", `Select column ${i + 1}`, (e) => run(selectLine(view.state, "col", i, e.shiftKey))),
      c.left,
      box.top - 14,
      c.width,
      10,
    );
    place(
      button("table-insert-dot", `Add a column after column ${i + 1}`, () => run(insertLine(view.state, "col", i))),
      c.right - 4,
      box.top - 16,
    );
  });
  place(
    button("table-select-all", "Select all cells", () => run(selectAllCells(view.state))),
    box.left - 14,
    box.top - 14,
    10,
    10,
  );
  place(
    button("table-add-row", "Add row", () => run(insertLine(view.state, "row", rows.length - 1))),
    box.left,
    box.bottom + 4,
    box.width,
    14,
  );
  place(
    button("table-add-col", "Add column", () => run(insertLine(view.state, "col", cells.length - 1))),
    box.right + 4,
    box.top,
    14,
    box.height,
  );
}

export function tableOverlayPlugin(): Plugin {
  return new Plugin({
    key: tableOverlayKey,
    view(view) {
      const layer = document.createElement("div");
      layer.className = "table-overlay";
      view.dom.parentElement?.appendChild(layer);
      let last: PMNode | null = null;
      let frame = 0;
      const update = () => {
        const table = tableAt(view.state);
        if (!table && !last) return;
        last = table?.node ?? null;
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(() => draw(view, layer));
      };
      update();
      return { update, destroy: () => (cancelAnimationFrame(frame), layer.remove()) };
    },
  });
}
