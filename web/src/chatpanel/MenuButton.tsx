import { type ReactNode, useEffect, useRef, useState } from "react";
import { nextMenuIndex } from "../ui/menuKeys";
import { useDismiss } from "../ui/useDismiss";

export interface MenuItem {
  key: string;
  content: ReactNode;
  onSelect: () => void;
}

/** A small button whose menu opens above it; closes on choice, outside click or Escape. */
export function MenuButton({
  label,
  className,
  disabled = false,
  items,
  title,
}: {
  label: ReactNode;
  className?: string;
  disabled?: boolean;
  items: MenuItem[];
  title?: string;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const openedByKey = useRef(false);
  // Leaving with the focus inside (Escape, a choice) gives the keyboard back to the button.
  const close = () => {
    const inside = list.current?.contains(document.activeElement) ?? false;
    setOpen(false);
    if (inside) button.current?.focus();
  };

  useDismiss(open, [root], close);

  const entries = () => [...(list.current?.querySelectorAll<HTMLElement>("[role='menuitem']") ?? [])];
  useEffect(() => {
    if (open && openedByKey.current) entries()[0]?.focus();
  }, [open]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  return (
    <div className="chat-menu" ref={root}>
      <button
        type="button"
        className={`chat-menu-button ${className ?? ""}`}
        disabled={disabled}
        aria-haspopup="menu"
        aria-expanded={open}
        title={title}
        ref={button}
        onClick={(e) => {
          // detail 0: Enter or Space, not a pointer press.
          openedByKey.current = e.detail === 0;
          setOpen((o) => !o);
        }}
      >
        {label}
      </button>
      {open ? (
        <div
          className="chat-menu-list"
          role="menu"
          ref={list}
          onKeyDown={(e) => {
            if (e.key === "Tab") return setOpen(false);
            const all = entries();
            const next = nextMenuIndex(all.indexOf(document.activeElement as HTMLElement), all.map(() => true), e.key);
            if (next === null) return;
            e.preventDefault();
            all[next].focus();
          }}
        >
          {items.map((item) => (
            <div
              key={item.key}
              role="menuitem"
              tabIndex={0}
              className="chat-menu-item"
              onClick={() => {
                close();
                item.onSelect();
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  close();
                  item.onSelect();
                }
              }}
            >
              {item.content}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
