import { useEffect, useState } from "react";
import type { EditorView } from "prosemirror-view";
import { emojiIndex, type EmojiIndex } from "../../emoji/catalogue";
import { chooseEmoji, emojiSuggestKey } from "../../menus/menuPlugins";
import { boxAt, useViewState } from "./useViewState";

function markMatch(name: string, query: string) {
  const i = name.toLowerCase().indexOf(query.toLowerCase());
  if (i < 0 || !query) return name;
  return (
    <>
      {name.slice(0, i)}
      <mark>{name.slice(i, i + query.length)}</mark>
      {name.slice(i + query.length)}
    </>
  );
}

/** Suggestions after ":" in the text. */
export function EmojiInlineSuggestions({ view, host }: { view: EditorView; host: HTMLElement | null }) {
  const state = useViewState(view);
  const s = emojiSuggestKey.getState(state);
  const [index, setIndex] = useState<EmojiIndex | null>(null);
  const active = !!s?.active;
  const query = s?.query ?? "";

  useEffect(() => {
    if (active && !index) emojiIndex().then(setIndex, (e: unknown) => console.error("[EmojiInlineSuggestions] catalogue failed", e));
  }, [active, index]);

  useEffect(() => {
    if (!active || !index) return;
    const items = query ? index.search(query, 7) : [];
    const current = emojiSuggestKey.getState(view.state);
    if (current?.active && current.items !== items) view.dispatch(view.state.tr.setMeta(emojiSuggestKey, { items, index: 0 }));
  }, [active, query, index, view]);

  useEffect(() => {
    if (!active) return;
    const onDown = (e: MouseEvent) => {
      if (!(e.target as Element).closest?.(".emoji-suggestions")) view.dispatch(view.state.tr.setMeta(emojiSuggestKey, "close"));
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [active, view]);

  if (!s?.active || s.items.length === 0) return null;
  const box = boxAt(view, s.colon, host);
  const screen = view.coordsAtPos(s.colon);
  const below = screen.top < window.innerHeight / 2;
  const style = below ? { left: box.left, top: box.bottom + 10 } : { left: box.left, bottom: (host?.clientHeight ?? 0) - box.top + 10 };
  return (
    <div className={`emoji-suggestions ${below ? "below" : "above"}`} style={style}>
      <ul role="listbox" aria-label="Emoji suggestions">
        {s.items.map((item, i) => (
          <li
            key={item.char}
            role="option"
            aria-selected={i === s.index}
            className={i === s.index ? "selected" : ""}
            onMouseDown={(e) => {
              e.preventDefault();
              chooseEmoji(view, item);
            }}
          >
            <span className="emoji-suggestions-char">{item.char}</span>
            <span className="emoji-suggestions-name">:{markMatch(item.name, s.query)}:</span>
          </li>
        ))}
      </ul>
      <div className="emoji-suggestions-hint">↑ ↓ navigate · Enter select · Esc dismiss</div>
    </div>
  );
}
