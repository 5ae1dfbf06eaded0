import { useEffect, useState, type CSSProperties } from "react";
import { commentsLayout, type CommentsLayout } from "../model/commentsLayout";

/** The layout for the column's current width, followed as the window or the chat panel resizes. */
export function useCommentsLayout(el: HTMLElement | null): CommentsLayout | null {
  const [layout, setLayout] = useState<CommentsLayout | null>(null);
  useEffect(() => {
    if (!el) return;
    const measure = () => {
      const next = commentsLayout(el.clientWidth);
      setLayout((prev) => (prev && prev.mode === next.mode && prev.left === next.left && prev.textWidth === next.textWidth ? prev : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [el]);
  return layout;
}

/** The column's style variables; the style sheet uses them only while threads are shown. */
export function commentsLayoutStyle(layout: CommentsLayout | null): CSSProperties | undefined {
  if (!layout) return undefined;
  return { "--comments-text-left": `${layout.left}px`, "--comments-text-width": `${layout.textWidth}px` } as CSSProperties;
}
