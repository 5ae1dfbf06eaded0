import { useEffect, useState } from "react";
import type { EditorView } from "prosemirror-view";
import { onViewUpdate } from "../../menus/menuPlugins";

/** Re-renders on every update of the view; gives its current state. */
export function useViewState(view: EditorView) {
  const [, setTick] = useState(0);
  useEffect(() => onViewUpdate(view, () => setTick((t) => t + 1)), [view]);
  return view.state;
}

/** A document position's box relative to an element. */
export function boxAt(view: EditorView, pos: number, host: HTMLElement | null) {
  const base = host?.getBoundingClientRect() ?? { left: 0, top: 0 };
  try {
    const c = view.coordsAtPos(pos);
    return { left: c.left - base.left, top: c.top - base.top, bottom: c.bottom - base.top, right: c.right - base.left };
  } catch {
    return { left: 0, top: 0, bottom: 0, right: 0 };
  }
}
