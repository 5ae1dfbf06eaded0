import { type ReactNode, useEffect, useRef, useState } from "react";

/** The rows to draw for a scroll position: the visible ones plus `overscan` on each side. */
export function visibleRange(count: number, rowHeight: number, scrollTop: number, viewport: number, overscan: number) {
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan);
  return { first, last };
}

/**
 * A scrolling list of equal-height rows that draws only the rows in view, so ten
 * thousand documents cost what thirty do.
 */
export function VirtualList<T>({
  items,
  rowHeight,
  render,
  keyOf,
  label,
  className = "",
  overscan = 8,
}: {
  items: T[];
  rowHeight: number;
  render(item: T): ReactNode;
  keyOf(item: T): string;
  label: string;
  className?: string;
  overscan?: number;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewport, setViewport] = useState(800);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setViewport(el.clientHeight || 800);
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);
  const { first, last } = visibleRange(items.length, rowHeight, scrollTop, viewport, overscan);
  return (
    <div ref={box} className={`virtual-list ${className}`} onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}>
      <ul aria-label={label} className="virtual-list-inner" style={{ height: items.length * rowHeight }}>
        {items.slice(first, last).map((item, i) => (
          <li key={keyOf(item)} className="virtual-list-row" style={{ top: (first + i) * rowHeight, height: rowHeight }}>
            {render(item)}
          </li>
        ))}
      </ul>
    </div>
  );
}
