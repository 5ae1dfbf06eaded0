import { describe, expect, it } from "vitest";
import { BESIDE_MIN_WIDTH, commentsLayout, EDGE, INNER_PAD, PANEL_OFFSET, PANEL_WIDTH, TEXT_MAX, TEXT_MIN } from "./commentsLayout";

// The right edge of the threads, from the column's left edge.
const panelRight = (l: ReturnType<typeof commentsLayout>) => l.left + INNER_PAD + l.textWidth + PANEL_OFFSET + PANEL_WIDTH;

describe("comments beside the text or over it", () => {
  it.each([
    // A 1600 px window with the chat panel (about 400 px) open, and without it.
    [1200, "beside", TEXT_MAX],
    [1600, "beside", TEXT_MAX],
    // A 1200 px window with the chat panel open leaves about 800 px.
    [800, "overlay", 800 - 2 * EDGE - 2 * INNER_PAD - 56],
    [BESIDE_MIN_WIDTH, "beside", TEXT_MIN],
    [BESIDE_MIN_WIDTH - 1, "overlay", null],
  ])("a column %d px wide: %s", (width, mode, textWidth) => {
    const l = commentsLayout(width);
    expect(l.mode).toBe(mode);
    if (textWidth !== null) expect(l.textWidth).toBe(textWidth);
    if (l.mode === "beside") {
      // The threads are whole inside the column, and the text keeps its distance from the edge.
      expect(panelRight(l)).toBeLessThanOrEqual(width - EDGE);
      expect(l.left).toBeGreaterThanOrEqual(EDGE);
    } else {
      expect(l.left + INNER_PAD).toBeGreaterThanOrEqual(EDGE + INNER_PAD);
    }
  });

  it("never gives the text a negative width in a very narrow column", () => {
    expect(commentsLayout(100).textWidth).toBe(0);
  });
});
