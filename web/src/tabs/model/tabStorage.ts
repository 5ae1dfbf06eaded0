// The tab state in localStorage. Loading is tolerant: a damaged value gives the
// default and a damaged entry is dropped, never the whole list.
import { MAX_RECENT_FILES, type RecentFile, type Tab } from "./tabRules";

export const OPEN_TABS_KEY = "desktop_open_tabs_v1";
export const ACTIVE_TAB_KEY = "desktop_active_tab_v1";
export const RECENT_FILES_KEY = "desktop_recent_files_v1";

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function readJson(store: KeyValueStore | undefined, key: string): unknown {
  try {
    const text = store?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

const nonBlank = (s: unknown): s is string => typeof s === "string" && s.trim() !== "";

function cleanEntries<T extends Tab>(value: unknown, accept: (o: Record<string, unknown>) => boolean, make: (o: Record<string, unknown>) => T): T[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: T[] = [];
  for (const item of value) {
    if (!item || typeof item !== "object") continue;
    const o = item as Record<string, unknown>;
    if (!nonBlank(o.publicID) || !nonBlank(o.title) || !accept(o) || seen.has(o.publicID)) continue;
    seen.add(o.publicID);
    out.push(make(o));
  }
  return out;
}

function tabOf(o: Record<string, unknown>): Tab {
  const tab: Tab = { publicID: o.publicID as string, title: (o.title as string).trim() };
  if (nonBlank(o.emojiIcon)) tab.emojiIcon = o.emojiIcon;
  return tab;
}

export function loadTabs(store: KeyValueStore | undefined): Tab[] {
  return cleanEntries(readJson(store, OPEN_TABS_KEY), () => true, tabOf);
}

export function loadRecentFiles(store: KeyValueStore | undefined): RecentFile[] {
  return cleanEntries(
    readJson(store, RECENT_FILES_KEY),
    (o) => typeof o.lastVisitedAt === "number" && Number.isFinite(o.lastVisitedAt),
    (o) => ({ ...tabOf(o), lastVisitedAt: o.lastVisitedAt as number }),
  ).slice(0, MAX_RECENT_FILES);
}

export function loadActiveTarget(store: KeyValueStore | undefined): unknown {
  return readJson(store, ACTIVE_TAB_KEY);
}

/** Writes all three values; a failed write is dropped (a full or locked store must not break the tabs). */
export function saveTabState(store: KeyValueStore | undefined, tabs: Tab[], activeTarget: string, recentFiles: RecentFile[]): void {
  try {
    store?.setItem(OPEN_TABS_KEY, JSON.stringify(tabs));
    store?.setItem(ACTIVE_TAB_KEY, JSON.stringify(activeTarget));
    store?.setItem(RECENT_FILES_KEY, JSON.stringify(recentFiles));
  } catch {
    /* dropped */
  }
}
