import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { CATEGORY_LABELS, CATEGORY_ORDER, emojiIndex, type EmojiIndex, type EmojiRecord } from "../../emoji/catalogue";
import { CELL, GAP, layoutRows, moveFocus, PADDING, PER_ROW, visibleRows, type Section } from "../../menus/emojiGrid";

interface EmojiModalPickerProps {
  isOpen: boolean;
  onClose: () => void;
  onSelect: (emoji: EmojiRecord) => void;
  anchorEl: HTMLElement | null;
}

type Tab = "search" | "frequent" | (typeof CATEGORY_ORDER)[number];
const VIEWPORT = 320;

function allSections(index: EmojiIndex): Section[] {
  return CATEGORY_ORDER.map((c) => ({ title: CATEGORY_LABELS[c].name, items: index.inCategory(c) }));
}

export function EmojiModalPicker({ isOpen, onClose, onSelect, anchorEl }: EmojiModalPickerProps) {
  const [index, setIndex] = useState<EmojiIndex | null>(null);
  const [tab, setTab] = useState<Tab>("frequent");
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<EmojiRecord[] | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [focus, setFocus] = useState<number | null>(null);
  const [preview, setPreview] = useState<EmojiRecord | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ top: 0, left: 0 });

  useEffect(() => {
    if (!isOpen) return;
    setTab("frequent");
    setQuery("");
    setResults(null);
    setFocus(null);
    setPreview(null);
    emojiIndex().then(setIndex, (e: unknown) => console.error("[EmojiModalPicker] catalogue failed to load", e));
    requestAnimationFrame(() => field.current?.focus());
  }, [isOpen]);

  useLayoutEffect(() => {
    if (!isOpen || !anchorEl) return;
    const r = anchorEl.getBoundingClientRect();
    setPos({ top: r.bottom + 4, left: r.left });
  }, [isOpen, anchorEl]);

  useEffect(() => {
    if (!isOpen) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (root.current?.contains(t) || anchorEl?.contains(t)) return;
      onClose();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [isOpen, anchorEl, onClose]);

  useEffect(() => {
    if (!index) return;
    const q = query.trim();
    if (!q) {
      setResults(null);
      return;
    }
    const t = setTimeout(() => setResults(index.search(q, 50)), 30);
    return () => clearTimeout(t);
  }, [query, index]);

  const sections = useMemo<Section[]>(() => {
    if (!index) return [];
    if (results) return results.length ? [{ title: "Search Results", items: results }] : [];
    if (tab === "frequent") return [{ title: "Frequently Used", items: index.getFrequent() }];
    if (tab === "search") return allSections(index);
    return [{ title: CATEGORY_LABELS[tab].name, items: index.inCategory(tab) }];
  }, [index, results, tab]);
  const layout = useMemo(() => layoutRows(sections), [sections]);

  useEffect(() => {
    if (focus === null || !grid.current) return;
    const row = layout.rows.find((r) => r.kind === "cells" && focus >= r.first && focus < r.first + r.items.length);
    if (!row) return;
    const g = grid.current;
    if (row.top < g.scrollTop) g.scrollTop = row.top;
    else if (row.top + row.height > g.scrollTop + VIEWPORT) g.scrollTop = row.top + row.height - VIEWPORT;
    g.querySelector<HTMLButtonElement>(`[data-index="${focus}"]`)?.focus();
  }, [focus, layout]);

  if (!isOpen) return null;

  const choose = (e: EmojiRecord) => {
    onSelect(e);
    onClose();
  };
  const onGridKey = (e: React.KeyboardEvent) => {
    if (focus === null) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      const item = layout.flat[focus];
      if (item) choose(item);
      return;
    }
    if (e.key === "Escape") return onClose();
    if (!e.key.startsWith("Arrow")) return;
    e.preventDefault();
    const next = moveFocus(focus, e.key, layout.flat.length);
    if (next === "field") {
      setFocus(null);
      field.current?.focus();
    } else setFocus(next);
  };
  const shown = preview ?? (focus !== null ? layout.flat[focus] : null);
  const noResults = results !== null && results.length === 0;

  return (
    <div ref={root} className="emoji-picker" style={{ top: pos.top, left: pos.left }} role="dialog" aria-label="Emoji picker">
      <input
        ref={field}
        className="emoji-picker-search"
        placeholder="Search all emoji"
        aria-label="Search emoji"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") onClose();
          if (e.key === "ArrowDown" && layout.flat.length) {
            e.preventDefault();
            setFocus(0);
          }
        }}
      />
      <div className="emoji-picker-tabs" role="tablist" aria-label="Category">
        {(["search", "frequent", ...CATEGORY_ORDER] as Tab[]).map((t) => {
          const label = t === "search" ? "Search" : t === "frequent" ? "Frequently Used" : CATEGORY_LABELS[t].name;
          const icon = t === "search" ? "🔍" : t === "frequent" ? "🕐" : CATEGORY_LABELS[t].icon;
          return (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={tab === t}
              aria-label={label}
              title={label}
              onClick={() => {
                setTab(t);
                setQuery("");
                setFocus(null);
                if (grid.current) grid.current.scrollTop = 0;
              }}
            >
              {icon}
            </button>
          );
        })}
      </div>
      {noResults ? (
        <div className="emoji-picker-empty">No emoji found for “{query.trim()}”</div>
      ) : (
        <div
          ref={grid}
          className="emoji-picker-grid"
          role="grid"
          aria-label="Emoji"
          style={{ height: VIEWPORT, width: PER_ROW * CELL + (PER_ROW - 1) * GAP + 2 * PADDING }}
          onScroll={(e) => setScrollTop((e.target as HTMLElement).scrollTop)}
          onKeyDown={onGridKey}
        >
          <div style={{ height: layout.height, position: "relative" }}>
            {visibleRows(layout.rows, scrollTop, VIEWPORT).map((row) =>
              row.kind === "header" ? (
                <div key={`h${row.top}`} className="emoji-picker-header" style={{ top: row.top, height: row.height }}>
                  {row.title}
                </div>
              ) : (
                <div key={`r${row.top}`} className="emoji-picker-row" role="row" style={{ top: row.top }}>
                  {row.items.map((item, i) => (
                    <button
                      key={item.char}
                      type="button"
                      role="gridcell"
                      data-index={row.first + i}
                      tabIndex={focus === row.first + i ? 0 : -1}
                      aria-label={`${item.name} ${item.char}`}
                      className="emoji-picker-cell"
                      style={{ width: CELL, height: CELL }}
                      onMouseEnter={() => setPreview(item)}
                      onMouseLeave={() => setPreview(null)}
                      onFocus={() => setFocus(row.first + i)}
                      onClick={() => choose(item)}
                    >
                      {item.char}
                    </button>
                  ))}
                </div>
              ),
            )}
          </div>
        </div>
      )}
      <div className="emoji-picker-footer">
        <span className="emoji-picker-footer-char">{shown ? shown.char : "😊"}</span>
        <span className="emoji-picker-footer-name">{shown ? shown.name.replace(/-/g, " ") : "smiling face with smiling eyes"}</span>
        <span className="emoji-picker-footer-code">{shown ? `:${shown.name}:` : ":blush:"}</span>
      </div>
    </div>
  );
}
