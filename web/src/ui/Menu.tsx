import { type ReactNode, useRef, useState } from "react";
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
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useDismiss(open, [root], () => setOpen(false));
  return (
    <div ref={root} className={`menu ${className}`}>
      <button
        type="button"
        className="menu-button"
        aria-label={buttonLabel}
        title={buttonTitle}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {button}
      </button>
      {open && (
        <div className={`menu-panel menu-panel-${align}`} role="menu">
          {children(() => setOpen(false))}
        </div>
      )}
    </div>
  );
}
