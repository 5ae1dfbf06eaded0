// How other people's cursors and selections are drawn. The presence colour is
// a palette class ("uc-…"); older peers may send a plain CSS colour.
import type { DecorationAttrs } from "prosemirror-view";

interface PresenceUser {
  color?: string;
  name?: string;
}

function colorAttrs(color: string | undefined): { cls: string; style: string } {
  if (color && /^uc-[0-9A-Fa-f]{6}$/.test(color)) return { cls: color, style: "" };
  if (color && /^#[0-9A-Fa-f]{3,8}$/.test(color)) return { cls: "", style: `--uc: ${color}` };
  return { cls: "", style: "" };
}

export function remoteCursorBuilder(user: PresenceUser): HTMLElement {
  const { cls, style } = colorAttrs(user?.color);
  const caret = document.createElement("span");
  caret.className = `remote-cursor ${cls}`.trim();
  if (style) caret.setAttribute("style", style);
  const label = document.createElement("span");
  label.className = "remote-cursor-label";
  label.textContent = user?.name || "Anonymous";
  caret.append(document.createTextNode("\u2060"), label, document.createTextNode("\u2060"));
  return caret;
}

export function remoteSelectionBuilder(user: PresenceUser): DecorationAttrs {
  const { cls, style } = colorAttrs(user?.color);
  return { class: `remote-selection ${cls}`.trim(), ...(style ? { style } : {}) };
}
