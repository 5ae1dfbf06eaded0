import { type ReactNode, useRef } from "react";
import { useMenuKeyboard } from "./useMenuKeyboard";
import { useDismiss } from "./useDismiss";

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
  const root = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const { open, close, triggerProps, onPanelKey } = useMenuKeyboard(panel, buttonRef);
  useDismiss(open, [root], close);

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
        {...triggerProps}
      >
        {button}
      </button>
      {open && (
        <div ref={panel} className={`menu-panel menu-panel-${align}`} role="menu" aria-label={buttonLabel} onKeyDown={onPanelKey}>
          {children(close)}
        </div>
      )}
    </div>
  );
}
