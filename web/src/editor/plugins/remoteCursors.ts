// How other people's cursors and selections are drawn. A presence colour comes
// from a peer, so only two shapes are taken: a palette class ("uc-" and six hex
// digits) or "#" and six hex digits; anything else is drawn in the fallback orange.
import type { DecorationAttrs } from "prosemirror-view";
import { USER_PALETTE } from "../userColor";

interface PresenceUser {
  color?: unknown;
  name?: unknown;
}

export const FALLBACK_CURSOR_COLOR = "uc-FFA500";
const SHAPE = /^(#|uc-)([0-9A-Fa-f]{6})$/;
const PALETTE = new Set(USER_PALETTE.map((c) => c.slice(1).toUpperCase()));

/** The class and, for colours outside the palette's style sheet, the inline colour of a peer. */
export function cursorColor(color: unknown): { cls: string; style: string } {
  const m = typeof color === "string" ? SHAPE.exec(color) : null;
  const hex = (m ? m[2] : FALLBACK_CURSOR_COLOR.slice(3)).toUpperCase();
  const cls = `uc-${hex}`;
  return { cls, style: PALETTE.has(hex) ? "" : `--uc: #${hex}` };
}

export function cursorName(user: PresenceUser | null | undefined, clientId: number): string {
  const name = typeof user?.name === "string" ? user.name.trim() : "";
  return name || `User: ${clientId}`;
}

export function remoteCursorBuilder(user: PresenceUser, clientId: number): HTMLElement {
  const { cls, style } = cursorColor(user?.color);
  const caret = document.createElement("span");
  caret.className = `remote-cursor ${cls}`;
  if (style) caret.setAttribute("style", style);
  const label = document.createElement("span");
  label.className = "remote-cursor-label";
  label.textContent = cursorName(user, clientId);
  caret.append(document.createTextNode("\u2060"), label, document.createTextNode("\u2060"));
  return caret;
}

export function remoteSelectionBuilder(user: PresenceUser): DecorationAttrs {
  const { cls, style } = cursorColor(user?.color);
  return { class: `remote-selection ${cls}`, ...(style ? { style } : {}) };
}
