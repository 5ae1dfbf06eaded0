// The body font. "Source Sans Pro" ships with the app; the other two come from
// a web-font service's style sheet, added once when first chosen.
export const FONT_KEY = "tessel-font";
export const FONT_STACK = `-apple-system, BlinkMacSystemFont, "Segoe UI", "Roboto", "Oxygen", "Ubuntu", "Cantarell", "Fira Sans", "Droid Sans", "Helvetica Neue", sans-serif`;
export const FONTS = [
  { name: "Open Sans", sheet: "https://fonts.googleapis.com/css2?family=Open+Sans:ital,wght@0,400..700;1,400..700&display=swap" },
  { name: "DM Sans", sheet: "https://fonts.googleapis.com/css2?family=DM+Sans:ital,wght@0,400..700;1,400..700&display=swap" },
  { name: "Source Sans Pro", sheet: "/fonts/SourceSansPro/SourceSansPro.css" },
];

export function readStoredFont(storage: Storage | undefined = globalThis.localStorage): string | null {
  try {
    const v = storage?.getItem(FONT_KEY);
    return v && FONTS.some((f) => f.name === v) ? v : null;
  } catch {
    return null;
  }
}

export function storeFont(name: string, storage: Storage | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(FONT_KEY, name);
  } catch {
    /* dropped silently */
  }
}

export function applyFont(name: string, doc: Document = document): void {
  const font = FONTS.find((f) => f.name === name);
  if (!font) return;
  if (!doc.head.querySelector(`link[data-font="${name}"]`)) {
    const link = doc.createElement("link");
    link.rel = "stylesheet";
    link.href = font.sheet;
    link.dataset.font = name;
    doc.head.appendChild(link);
  }
  doc.body.style.fontFamily = `"${name}", ${FONT_STACK}`;
}

/** Applies the stored font at start, if any. */
export function applyStoredFont(): void {
  const stored = readStoredFont();
  if (stored) applyFont(stored);
}
