import { PANEL_WIDTH_KEY } from "./chatStore";

export const MIN_PANEL_WIDTH = 300;
export const MAX_PANEL_WIDTH = 800;
const DEFAULT_PANEL_WIDTH = 500;

export function clampPanelWidth(width: number): number {
  return Math.min(MAX_PANEL_WIDTH, Math.max(MIN_PANEL_WIDTH, width));
}

/** The stored width clamped, or the default when nothing usable is stored. */
export function readPanelWidth(): number {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem(PANEL_WIDTH_KEY);
  } catch {
    stored = null;
  }
  const n = stored === null || stored.trim() === "" ? NaN : Number(stored);
  return Number.isFinite(n) ? clampPanelWidth(n) : DEFAULT_PANEL_WIDTH;
}

export function writePanelWidth(width: number): void {
  try {
    window.localStorage.setItem(PANEL_WIDTH_KEY, String(width));
  } catch {
    /* the width stays for this window only */
  }
}
