import { clampPanelWidth } from "./panelWidth";

// Dragging the chat panel's edge. Pointer moves come faster than frames and each
// width means a new layout of the panel and the editor beside it, so a move only
// notes the pointer; the width is applied once per frame, straight to the page
// (no re-render of the panel's contents), and handed to the panel's state, which
// stores it, once when the drag ends.

interface PanelDragOptions {
  startX: number;
  startWidth: number;
  /** Shows a width on screen (a style property); called at most once per frame. */
  apply: (width: number) => void;
  /** Keeps the final width (state and storage); called once, at the end, when it changed. */
  commit: (width: number) => void;
  schedule?: (run: () => void) => number;
  cancel?: (handle: number) => void;
}

interface PanelDrag {
  move(x: number): void;
  end(): void;
}

/** The width for a pointer at `x`: the panel is on the right, so moving left widens it. */
export function dragWidth(startWidth: number, startX: number, x: number): number {
  return clampPanelWidth(startWidth - (x - startX));
}

export function startPanelDrag(options: PanelDragOptions): PanelDrag {
  const schedule = options.schedule ?? ((run) => requestAnimationFrame(run));
  const cancel = options.cancel ?? ((h) => cancelAnimationFrame(h));
  let width = clampPanelWidth(options.startWidth);
  let shown = width;
  let frame: number | null = null;
  let ended = false;
  const flush = () => {
    frame = null;
    if (width !== shown) {
      shown = width;
      options.apply(width);
    }
  };
  return {
    move(x) {
      if (ended) return;
      width = dragWidth(options.startWidth, options.startX, x);
      if (frame === null && width !== shown) frame = schedule(flush);
    },
    end() {
      if (ended) return;
      ended = true;
      if (frame !== null) cancel(frame);
      flush();
      if (width !== clampPanelWidth(options.startWidth)) options.commit(width);
    },
  };
}
