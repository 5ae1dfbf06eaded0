import { type RefObject, useEffect, useRef } from "react";

/**
 * Closes an open pop-up on a press outside the given elements or on Escape.
 * The listeners exist only while it is open, so closed menus cost nothing.
 */
export function useDismiss(open: boolean, inside: RefObject<Element | null>[], close: () => void): void {
  // The latest values, read by the listeners without re-subscribing on each render.
  const latest = useRef({ inside, close });
  latest.current = { inside, close };
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!latest.current.inside.some((ref) => ref.current?.contains(target))) latest.current.close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latest.current.close();
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);
}
