import { useEffect, useId, useRef, useState } from "react";
import type { EditorView } from "prosemirror-view";
import { slashMenuKey } from "../../menus/menuPlugins";
import { applySlashItem } from "../../menus/slashApply";
import { itemsFor } from "../../menus/slashItems";
import { boxAt, useViewState } from "./useViewState";

/** The slash menu: a field filtering the block and text items allowed at the cursor. */
export function AutoCompleteComboBox({ view, host }: { view: EditorView; host: HTMLElement | null }) {
  const state = useViewState(view);
  const s = slashMenuKey.getState(state);
  const [text, setText] = useState("");
  const [index, setIndex] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const active = s?.popupState === "active";
  const listId = useId();
  const optionId = (i: number) => `${listId}-${i}`;
  // The focus stays in the field; the list scrolls to the chosen item as the arrows move it.
  useEffect(() => {
    if (active) document.getElementById(`${listId}-${index}`)?.scrollIntoView?.({ block: "nearest" });
  }, [active, index, listId]);

  useEffect(() => {
    if (!active) return;
    setText("");
    setIndex(0);
    requestAnimationFrame(() => field.current?.focus());
  }, [active]);

  if (!active || !s) return null;
  const items = itemsFor(s.scopes, text);
  const box = boxAt(view, s.pos, host);
  const choose = (id: string | null) => applySlashItem(view, id);

  return (
    <div className="slash-menu" style={{ left: box.left, top: box.bottom + 4, width: 208 }}>
      <div className="slash-menu-field">
        <span aria-hidden="true">/</span>
        <input
          ref={field}
          role="combobox"
          aria-label="Insert Node/Mark"
          aria-expanded="true"
          aria-controls={listId}
          aria-autocomplete="list"
          aria-activedescendant={items[index] ? optionId(index) : undefined}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setIndex(0);
          }}
          onBlur={() => setTimeout(() => slashMenuKey.getState(view.state)?.popupState === "active" && choose(null), 150)}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown" || e.key === "ArrowUp") {
              e.preventDefault();
              const d = e.key === "ArrowDown" ? 1 : -1;
              setIndex((i) => (items.length ? (i + d + items.length) % items.length : 0));
            } else if (e.key === "Enter") {
              e.preventDefault();
              if (items[index]) choose(items[index].id);
            } else if (e.key === "Escape") {
              e.preventDefault();
              choose(text === "" ? "insert-slash" : null);
            } else if (e.key === "Backspace" && text === "") {
              e.preventDefault();
              choose(null);
            } else if (e.key === " " && text === "") {
              e.preventDefault();
              choose("insert-slash-space");
            }
          }}
        />
      </div>
      {/* Reached through the field's arrows (active descendant); focusable so that a scrolled list is never out of reach. */}
      <ul id={listId} role="listbox" aria-label="Insert" tabIndex={-1}>
        {items.map((item, i) => (
          <li
            key={item.id}
            id={optionId(i)}
            role="option"
            aria-selected={i === index}
            className={i === index ? "selected" : ""}
            onMouseEnter={() => setIndex(i)}
            onMouseDown={(e) => {
              e.preventDefault();
              choose(item.id);
            }}
          >
            <span>{item.name}</span>
            {item.shortcut && <kbd>{item.shortcut}</kbd>}
          </li>
        ))}
        {items.length === 0 && <li className="empty">No matches</li>}
      </ul>
    </div>
  );
}
