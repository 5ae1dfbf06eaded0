import { useEffect, useRef, useState } from "react";
import { applyFont, applyStoredFont, FONTS, readStoredFont, storeFont } from "./fonts";
import "./FontSelector.css";

declare global {
  interface Window {
    openFontSelector?: () => void;
  }
}

// Every page that offers the choice starts in the chosen font.
applyStoredFont();

/** Hidden until `openFontSelector()` (each call toggles it). */
export function FontSelector() {
  const [visible, setVisible] = useState(false);
  const [open, setOpen] = useState(false);
  const [current, setCurrent] = useState(() => readStoredFont() ?? "Open Sans");
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    window.openFontSelector = () => setVisible((v) => !v);
    return () => {
      delete window.openFontSelector;
    };
  }, []);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [open]);

  if (!visible) return null;
  return (
    <div className="font-selector" ref={root}>
      <button type="button" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {current}
      </button>
      {open && (
        <ul role="listbox" aria-label="Font">
          {FONTS.map((f) => (
            <li key={f.name} role="option" aria-selected={f.name === current}>
              <button
                type="button"
                style={{ fontFamily: f.name }}
                onClick={() => {
                  storeFont(f.name);
                  applyFont(f.name);
                  setCurrent(f.name);
                  setOpen(false);
                }}
              >
                {f.name}
                {f.name === current && <span aria-hidden="true">✓</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
