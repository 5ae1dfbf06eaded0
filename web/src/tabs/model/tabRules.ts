// The desktop tab state as plain data and the rules that change it. React and
// storage sit on top (DesktopTabsContext); everything here is pure so the rules
// can be checked case by case.

export interface Tab {
  publicID: string;
  title: string;
  emojiIcon?: string;
}

export interface RecentFile extends Tab {
  lastVisitedAt: number;
}

export type ActiveTarget = "home" | string;

export interface TabsState {
  tabs: Tab[];
  recentFiles: RecentFile[];
  activeTarget: ActiveTarget;
}

export interface TabInput {
  publicID: string;
  title?: string;
  emojiIcon?: string;
}

export const MAX_RECENT_FILES = 30;
const UNTITLED = "Untitled";

const nonBlank = (s: unknown): s is string => typeof s === "string" && s.trim() !== "";

function makeTab(publicID: string, title: string | undefined, emoji: string | undefined): Tab {
  const tab: Tab = { publicID, title: nonBlank(title) ? title.trim() : UNTITLED };
  if (nonBlank(emoji)) tab.emojiIcon = emoji;
  return tab;
}

/** Adds a tab or updates its title and emoji; the same array when nothing changes. */
export function upsertTab(tabs: Tab[], input: TabInput): Tab[] {
  const at = tabs.findIndex((t) => t.publicID === input.publicID);
  if (at < 0) return [...tabs, makeTab(input.publicID, input.title, input.emojiIcon)];
  const old = tabs[at];
  const title = nonBlank(input.title) ? input.title.trim() : old.title;
  const emojiIcon = nonBlank(input.emojiIcon) ? input.emojiIcon : old.emojiIcon;
  if (title === old.title && emojiIcon === old.emojiIcon) return tabs;
  const next = [...tabs];
  next[at] = makeTab(old.publicID, title, emojiIcon);
  return next;
}

/**
 * Renames the document where it is already listed, without opening a tab or
 * bumping its recent entry: a page being left may still pass on its last title
 * after its tab was closed.
 */
export function renameListed(state: Pick<TabsState, "tabs" | "recentFiles">, input: TabInput): Pick<TabsState, "tabs" | "recentFiles"> {
  const tabs = state.tabs.some((t) => t.publicID === input.publicID) ? upsertTab(state.tabs, input) : state.tabs;
  const at = state.recentFiles.findIndex((r) => r.publicID === input.publicID);
  let recentFiles = state.recentFiles;
  if (at >= 0) {
    const old = recentFiles[at];
    const renamed = upsertTab([old], input)[0];
    if (renamed.title !== old.title || renamed.emojiIcon !== old.emojiIcon) {
      recentFiles = [...recentFiles];
      recentFiles[at] = { ...renamed, lastVisitedAt: old.lastVisitedAt };
    }
  }
  return tabs === state.tabs && recentFiles === state.recentFiles ? state : { tabs, recentFiles };
}

/** Puts the id first in the recent list with the time `now`. */
export function bumpRecent(recent: RecentFile[], input: TabInput, now: number): RecentFile[] {
  const previous = recent.find((r) => r.publicID === input.publicID);
  const title = nonBlank(input.title) ? input.title.trim() : (previous?.title ?? UNTITLED);
  const emoji = nonBlank(input.emojiIcon) ? input.emojiIcon : previous?.emojiIcon;
  const entry: RecentFile = { ...makeTab(input.publicID, title, emoji), lastVisitedAt: now };
  return [entry, ...recent.filter((r) => r.publicID !== input.publicID)].slice(0, MAX_RECENT_FILES);
}

/** The new document takes the old one's place in the tab list and the recent list. */
export function replaceTab(state: TabsState, oldId: string, input: TabInput, now: number): TabsState {
  const at = state.tabs.findIndex((t) => t.publicID === oldId);
  const old = at >= 0 ? state.tabs[at] : undefined;
  const title = nonBlank(input.title) ? input.title : old?.title;
  const emoji = nonBlank(input.emojiIcon) ? input.emojiIcon : old?.emojiIcon;
  const newTab = makeTab(input.publicID, title, emoji);
  const rest = state.tabs.filter((t) => t.publicID !== oldId && t.publicID !== input.publicID);
  const tabs = at >= 0 ? [...rest.slice(0, Math.min(at, rest.length)), newTab, ...rest.slice(Math.min(at, rest.length))] : [...rest, newTab];
  const recentFiles = [{ ...newTab, lastVisitedAt: now }, ...state.recentFiles.filter((r) => r.publicID !== oldId && r.publicID !== input.publicID)].slice(
    0,
    MAX_RECENT_FILES,
  );
  const activeTarget = state.activeTarget === oldId ? input.publicID : state.activeTarget;
  return { tabs, recentFiles, activeTarget };
}

/** Closes a tab; `open` is what the page should show next, or null to stay. */
export function closeTab(state: TabsState, publicID: string): { state: TabsState; open: ActiveTarget | null } {
  const at = state.tabs.findIndex((t) => t.publicID === publicID);
  if (at < 0) return { state, open: null };
  const tabs = state.tabs.filter((t) => t.publicID !== publicID);
  if (state.activeTarget !== publicID) return { state: { ...state, tabs }, open: null };
  const next = at > 0 ? state.tabs[at - 1].publicID : "home";
  return { state: { ...state, tabs, activeTarget: next }, open: next };
}

/** Drops a deleted or missing document everywhere; home becomes active. */
export function removeDocument(state: TabsState, publicID: string): TabsState {
  return {
    tabs: state.tabs.filter((t) => t.publicID !== publicID),
    recentFiles: state.recentFiles.filter((r) => r.publicID !== publicID),
    activeTarget: "home",
  };
}

export function documentPath(publicID: string): string {
  return "/doc/" + encodeURIComponent(publicID);
}

/** The document id of a path, or null when the path is not a document's. */
export function idFromPath(pathname: string): string | null {
  if (!pathname.startsWith("/doc/")) return null;
  const segment = pathname.slice("/doc/".length).split("/")[0];
  if (segment === "") return null;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** The shell opens the window on the start page's file name; it is home as much as "/" is. */
export function isHomePath(pathname: string): boolean {
  return pathname === "/" || pathname === "/index.html";
}

/** Follows a route change: a document path becomes the active tab and the latest recent file. */
export function followRoute(state: TabsState, pathname: string, now: number): TabsState {
  const id = idFromPath(pathname);
  if (id !== null) {
    const tabs = upsertTab(state.tabs, { publicID: id });
    return { tabs, recentFiles: bumpRecent(state.recentFiles, { publicID: id }, now), activeTarget: id };
  }
  if (isHomePath(pathname)) return state.activeTarget === "home" ? state : { ...state, activeTarget: "home" };
  return state;
}

export function initialActiveTarget(pathname: string, stored: unknown): ActiveTarget {
  const id = idFromPath(pathname);
  if (id !== null) return id;
  if (isHomePath(pathname)) return "home";
  return nonBlank(stored) ? stored : "home";
}

/** "home" followed by the open tabs: the order the tab-switch shortcuts walk, clamped at the ends. */
export function neighbourTarget(state: TabsState, step: -1 | 1): ActiveTarget {
  const order: ActiveTarget[] = ["home", ...state.tabs.map((t) => t.publicID)];
  const at = Math.max(0, order.indexOf(state.activeTarget));
  return order[Math.min(order.length - 1, Math.max(0, at + step))];
}
