import "./VirtualList.css";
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
  // Only the drawn range is state: scrolling within it costs no render at all.
  const [range, setRange] = useState(() => visibleRange(items.length, rowHeight, 0, 800, overscan));
  const viewport = useRef(800);
  const update = () => {
    const el = box.current;
    if (!el) return;
    const next = visibleRange(items.length, rowHeight, el.scrollTop, viewport.current, overscan);
    setRange((r) => (r.first === next.first && r.last === next.last ? r : next));
  };
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => {
      viewport.current = el.clientHeight || 800;
      update();
    };
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- measured once on mount; later sizes come from the observer
  }, []);
  useEffect(update, [items.length, rowHeight, overscan]);
  const { first, last } = range;
  return (
    <div ref={box} className={`virtual-list ${className}`} onScroll={update}>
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
