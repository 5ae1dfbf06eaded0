import { type KeyboardEvent, type ReactNode, useEffect, useRef, useState } from "react";
import { nextMenuIndex } from "./menuKeys";
import { useDismiss } from "./useDismiss";

const ITEMS = "[role='menuitem'], [role='menuitemcheckbox'], [role='menuitemradio']";

/** A button with a drop-down panel; a press outside or Escape closes it. */
export function Menu({
  button,
  buttonLabel,
  buttonTitle,
  children,
  align = "right",
  className = "",
}: {
  button: ReactNode;
  buttonLabel: string;
  buttonTitle?: string;
  children: (close: () => void) => ReactNode;
  align?: "left" | "right";
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const openedByKey = useRef(false);
  // Closing by Escape or by choosing gives the keyboard back to the menu's button.
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) buttonRef.current?.focus();
  };
  useDismiss(open, [root], () => close(root.current?.contains(document.activeElement) ?? false));

  const items = () => [...(panel.current?.querySelectorAll<HTMLElement>(ITEMS) ?? [])];
  useEffect(() => {
    if (!open) return;
    // A menu opened from the keyboard starts on its first item, as menus do.
    if (openedByKey.current) items().find((el) => !(el as HTMLButtonElement).disabled)?.focus();
  }, [open]);

  const onPanelKey = (e: KeyboardEvent) => {
    if (e.key === "Tab") return setOpen(false);
    const list = items();
    const next = nextMenuIndex(
      list.indexOf(document.activeElement as HTMLElement),
      list.map((el) => !(el as HTMLButtonElement).disabled),
      e.key,
    );
    if (next === null) return;
    e.preventDefault();
    list[next].focus();
  };
  return (
    <div ref={root} className={`menu ${className}`}>
      <button
        type="button"
        ref={buttonRef}
        className="menu-button"
        aria-label={buttonLabel}
        title={buttonTitle}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(e) => {
          // detail 0: Enter or Space, not a pointer press.
          openedByKey.current = e.detail === 0;
          setOpen((o) => !o);
        }}
        onKeyDown={(e) => {
          if (e.key !== "ArrowDown" || open) return;
          e.preventDefault();
          openedByKey.current = true;
          setOpen(true);
        }}
      >
        {button}
      </button>
      {open && (
        <div ref={panel} className={`menu-panel menu-panel-${align}`} role="menu" aria-label={buttonLabel} onKeyDown={onPanelKey}>
          {children(() => close(root.current?.contains(document.activeElement) ?? false))}
        </div>
      )}
    </div>
  );
}
