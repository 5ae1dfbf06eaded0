// Where the comment threads go for a given width of the editor's column. With
// room, the text moves left (and narrows down to a readable minimum) so the
// threads stand beside it; with less room (the chat panel open on a small window)
// the text keeps its width and the threads become small tabs on the right edge
// that open as an overlay card. The text never sits closer than EDGE to the
// column's edges.

export const TEXT_MAX = 672; // the text's width without comments (a 46rem box less its padding)
export const TEXT_MIN = 440;
export const INNER_PAD = 32; // the text column's own padding on each side
export const PANEL_WIDTH = 300;
export const PANEL_OFFSET = 24; // from the text's right edge to the threads
export const EDGE = 24; // the least room left of the text box and right of the threads
const OVERLAY_GUTTER = 56; // text kept clear of the tabs in overlay mode

export interface CommentsLayout {
  mode: "beside" | "overlay";
  /** The text column's box: its left margin and content width (its padding comes on top). */
  left: number;
  textWidth: number;
}

/** The least column width that still holds the text at TEXT_MIN beside the threads. */
export const BESIDE_MIN_WIDTH = EDGE + INNER_PAD + TEXT_MIN + PANEL_OFFSET + PANEL_WIDTH + EDGE;

export function commentsLayout(columnWidth: number): CommentsLayout {
  const w = Math.max(0, columnWidth);
  if (w >= BESIDE_MIN_WIDTH) {
    const textWidth = Math.min(TEXT_MAX, w - (EDGE + INNER_PAD + PANEL_OFFSET + PANEL_WIDTH + EDGE));
    const used = INNER_PAD + textWidth + PANEL_OFFSET + PANEL_WIDTH;
    // Text and threads are centred together; never closer than EDGE to the left.
    return { mode: "beside", left: Math.max(EDGE, Math.floor((w - used) / 2)), textWidth };
  }
  const textWidth = Math.max(0, Math.min(TEXT_MAX, w - 2 * EDGE - 2 * INNER_PAD - OVERLAY_GUTTER));
  const left = Math.max(0, Math.floor((w - (textWidth + 2 * INNER_PAD + OVERLAY_GUTTER)) / 2));
  return { mode: "overlay", left, textWidth };
}
