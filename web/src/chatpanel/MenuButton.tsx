import { type ReactNode, useEffect, useRef, useState } from "react";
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

  useDismiss(open, [root], () => setOpen(false));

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
        onClick={() => setOpen((o) => !o)}
      >
        {label}
      </button>
      {open ? (
        <div className="chat-menu-list" role="menu">
          {items.map((item) => (
            <div
              key={item.key}
              role="menuitem"
              tabIndex={0}
              className="chat-menu-item"
              onClick={() => {
                setOpen(false);
                item.onSelect();
              }}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  setOpen(false);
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
