// Layout of the picker's virtualised grid: section headers and rows of cells.
import type { EmojiRecord } from "../emoji/catalogue";

export const CELL = 36;
export const GAP = 4;
export const PER_ROW = 9;
export const PADDING = 8;
export const HEADER_HEIGHT = 28;
export const OVERSCAN = 3;
const ROW_HEIGHT = CELL + GAP;

export type GridRow =
  { kind: "header"; title: string; top: number; height: number } | { kind: "cells"; items: EmojiRecord[]; first: number; top: number; height: number };

export interface Section {
  title: string;
  items: EmojiRecord[];
}

/** Rows with their offsets; `first` is the flat index of a row's first cell. */
export function layoutRows(sections: Section[]): { rows: GridRow[]; height: number; flat: EmojiRecord[] } {
  const rows: GridRow[] = [];
  const flat: EmojiRecord[] = [];
  let top = PADDING;
  for (const s of sections) {
    rows.push({ kind: "header", title: s.title, top, height: HEADER_HEIGHT });
    top += HEADER_HEIGHT;
    for (let i = 0; i < s.items.length; i += PER_ROW) {
      const items = s.items.slice(i, i + PER_ROW);
      rows.push({ kind: "cells", items, first: flat.length, top, height: ROW_HEIGHT });
      flat.push(...items);
      top += ROW_HEIGHT;
    }
  }
  return { rows, height: top + PADDING, flat };
}

/** Rows to render for a scroll window, with OVERSCAN rows on each side. */
export function visibleRows(rows: GridRow[], scrollTop: number, viewport: number): GridRow[] {
  let start = rows.findIndex((r) => r.top + r.height > scrollTop);
  if (start < 0) start = rows.length;
  let end = start;
  while (end < rows.length && rows[end].top < scrollTop + viewport) end++;
  return rows.slice(Math.max(0, start - OVERSCAN), Math.min(rows.length, end + OVERSCAN));
}

/** The flat index an arrow key moves to, or "field" when leaving the grid upwards. */
export function moveFocus(index: number, key: string, count: number): number | "field" {
  switch (key) {
    case "ArrowLeft":
      return Math.max(0, index - 1);
    case "ArrowRight":
      return Math.min(count - 1, index + 1);
    case "ArrowDown":
      return Math.min(count - 1, index + PER_ROW);
    case "ArrowUp":
      return index < PER_ROW ? "field" : index - PER_ROW;
    default:
      return index;
  }
}
