import { type ReactNode, useEffect, useRef } from "react";
import { useMenuKeyboard } from "../../ui/useMenuKeyboard";
import { useDismiss } from "../../ui/useDismiss";

interface MenuItem {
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
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const { open, setOpen, close, triggerProps, onPanelKey } = useMenuKeyboard(list, button);
  useDismiss(open, [root], close);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled, setOpen]);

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
        {...triggerProps}
      >
        {label}
      </button>
      {open ? (
        <div className="chat-menu-list" role="menu" ref={list} onKeyDown={onPanelKey}>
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
