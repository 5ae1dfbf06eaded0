import { describe, expect, it } from "vitest";
import {
  bumpRecent,
  closeTab,
  followRoute,
  idFromPath,
  initialActiveTarget,
  MAX_RECENT_FILES,
  neighbourTarget,
  removeDocument,
  renameListed,
  replaceTab,
  type TabsState,
  upsertTab,
} from "./tabRules";
import { loadActiveTarget, loadRecentFiles, loadTabs, RECENT_FILES_KEY, OPEN_TABS_KEY, ACTIVE_TAB_KEY } from "./tabStorage";

const tab = (publicID: string, title = publicID.toUpperCase(), emojiIcon?: string) => (emojiIcon ? { publicID, title, emojiIcon } : { publicID, title });
const state = (ids: string[], activeTarget: string): TabsState => ({ tabs: ids.map((i) => tab(i)), recentFiles: [], activeTarget });

describe("tab rules", () => {
  it.each([
    ["adds a new id with its trimmed title and emoji", [tab("a")], { publicID: "b", title: "  Plan ", emojiIcon: "📄" }, [tab("a"), tab("b", "Plan", "📄")]],
    ["names a new tab Untitled and drops a blank emoji", [], { publicID: "b", title: " ", emojiIcon: " " }, [tab("b", "Untitled")]],
    ["keeps the stored title and emoji for blank values", [tab("a", "Plan", "🎯")], { publicID: "a", title: "", emojiIcon: "" }, [tab("a", "Plan", "🎯")]],
    [
      "replaces title and emoji of an existing id in place",
      [tab("a"), tab("b")],
      { publicID: "a", title: "New", emojiIcon: "🎯" },
      [tab("a", "New", "🎯"), tab("b")],
    ],
  ])("upsert %s", (_name, tabs, input, expected) => {
    expect(upsertTab(tabs, input)).toEqual(expected);
  });

  it("renames a document only where it is listed, keeping its place and visit time", () => {
    const listed = {
      tabs: [tab("a"), tab("b")],
      recentFiles: [
        { ...tab("b"), lastVisitedAt: 5 },
        { ...tab("a"), lastVisitedAt: 3 },
      ],
    };
    expect(renameListed(listed, { publicID: "a", title: "Second" })).toEqual({
      tabs: [tab("a", "Second"), tab("b")],
      recentFiles: [
        { ...tab("b"), lastVisitedAt: 5 },
        { ...tab("a", "Second"), lastVisitedAt: 3 },
      ],
    });
    // A closed tab is not brought back, and nothing changes for an unknown id.
    expect(renameListed(listed, { publicID: "c", title: "Gone" })).toBe(listed);
    const onlyRecent = { tabs: [], recentFiles: [{ ...tab("a"), lastVisitedAt: 3 }] };
    expect(renameListed(onlyRecent, { publicID: "a", title: "Second" })).toEqual({ tabs: [], recentFiles: [{ ...tab("a", "Second"), lastVisitedAt: 3 }] });
  });

  it("upsert leaves the list itself alone when nothing changes", () => {
    const tabs = [tab("a", "Plan")];
    expect(upsertTab(tabs, { publicID: "a", title: "Plan" })).toBe(tabs);
  });

  it.each([
    ["closing the active second tab activates the first", state(["a", "b"], "b"), "b", ["a"], "a", "a"],
    ["closing the active first tab returns home", state(["a", "b"], "a"), "a", ["b"], "home", "home"],
    ["closing an inactive tab changes nothing else", state(["a", "b"], "b"), "a", ["b"], "b", null],
    ["closing an unknown id does nothing", state(["a"], "a"), "zz", ["a"], "a", null],
  ])("%s", (_name, s, id, tabs, active, open) => {
    const r = closeTab(s, id);
    expect(r.state.tabs.map((t) => t.publicID)).toEqual(tabs);
    expect(r.state.activeTarget).toBe(active);
    expect(r.open).toBe(open);
  });

  it("replacing a tab keeps its place, its title when none is given, and moves the active target", () => {
    const s: TabsState = {
      ...state(["a", "old", "c", "new"], "old"),
      recentFiles: [
        { ...tab("old"), lastVisitedAt: 1 },
        { ...tab("x"), lastVisitedAt: 0 },
      ],
    };
    const r = replaceTab(s, "old", { publicID: "new" }, 99);
    expect(r.tabs).toEqual([tab("a"), tab("new", "OLD"), tab("c")]);
    expect(r.activeTarget).toBe("new");
    expect(r.recentFiles.map((f) => [f.publicID, f.lastVisitedAt])).toEqual([
      ["new", 99],
      ["x", 0],
    ]);
    expect(replaceTab(state(["a"], "a"), "gone", { publicID: "n", title: "N" }, 1).tabs).toEqual([tab("a"), tab("n", "N")]);
  });

  it("the recent list puts the latest first, keeps the old title and holds at most 30", () => {
    let recent = bumpRecent([], { publicID: "a", title: "Alpha", emojiIcon: "🅰" }, 1);
    recent = bumpRecent(recent, { publicID: "a" }, 2);
    expect(recent).toEqual([{ publicID: "a", title: "Alpha", emojiIcon: "🅰", lastVisitedAt: 2 }]);
    for (let i = 0; i < MAX_RECENT_FILES + 1; i++) recent = bumpRecent(recent, { publicID: `d${i}` }, 10 + i);
    expect(recent).toHaveLength(MAX_RECENT_FILES);
    expect(recent[0].publicID).toBe(`d${MAX_RECENT_FILES}`);
    expect(recent.some((r) => r.publicID === "a")).toBe(false);
  });

  it("following the route: a direct document path adds an Untitled tab, makes it active and recent; home paths activate home", () => {
    const s = followRoute(state([], "home"), "/doc/abc", 5);
    expect(s).toEqual({ tabs: [tab("abc", "Untitled")], recentFiles: [{ ...tab("abc", "Untitled"), lastVisitedAt: 5 }], activeTarget: "abc" });
    expect(followRoute(s, "/index.html", 6).activeTarget).toBe("home");
    expect(followRoute(s, "/", 6).activeTarget).toBe("home");
  });

  it("removing a document drops it everywhere and goes home", () => {
    const s = { ...state(["a", "b"], "b"), recentFiles: [{ ...tab("b"), lastVisitedAt: 1 }] };
    expect(removeDocument(s, "b")).toEqual({ tabs: [tab("a")], recentFiles: [], activeTarget: "home" });
  });

  it.each([
    ["/doc/a%20b", "a b"],
    ["/doc/%E0%A4%A", "%E0%A4%A"],
    ["/doc/x/comments", "x"],
    ["/doc/", null],
    ["/", null],
  ])("id of %s", (path, id) => expect(idFromPath(path)).toBe(id));

  it.each([
    ["/doc/a", "b", "a"],
    ["/", "b", "home"],
    ["/index.html", "b", "home"],
    ["/elsewhere", "b", "b"],
    ["/elsewhere", " ", "home"],
    ["/elsewhere", 7, "home"],
  ])("initial active target for %s with stored %j", (path, stored, expected) => expect(initialActiveTarget(path, stored)).toBe(expected));

  it("tab-switch order is home then tabs, clamped at both ends", () => {
    expect(neighbourTarget(state(["a", "b"], "home"), -1)).toBe("home");
    expect(neighbourTarget(state(["a", "b"], "home"), 1)).toBe("a");
    expect(neighbourTarget(state(["a", "b"], "b"), 1)).toBe("b");
    expect(neighbourTarget(state(["a", "b"], "a"), -1)).toBe("home");
  });
});

describe("tolerant loading of the stored tabs", () => {
  const store = (values: Record<string, string>) => ({ getItem: (k: string) => values[k] ?? null, setItem() {} });

  it("drops duplicates, entries without id or title, bad times and blank emoji; trims titles", () => {
    const s = store({
      [OPEN_TABS_KEY]: JSON.stringify([
        tab("a", " A "),
        tab("a", "dup"),
        { publicID: "b" },
        { title: "no id" },
        null,
        3,
        { publicID: "c", title: "C", emojiIcon: " " },
      ]),
      [RECENT_FILES_KEY]: JSON.stringify([
        { ...tab("a"), lastVisitedAt: 1 },
        { ...tab("b"), lastVisitedAt: "1" },
        ...Array.from({ length: 40 }, (_, i) => ({ ...tab(`r${i}`), lastVisitedAt: i })),
      ]),
      [ACTIVE_TAB_KEY]: JSON.stringify("a"),
    });
    expect(loadTabs(s)).toEqual([tab("a", "A"), tab("c", "C")]);
    const recent = loadRecentFiles(s);
    expect(recent).toHaveLength(30);
    expect(recent[0]).toEqual({ ...tab("a"), lastVisitedAt: 1 });
    expect(recent.some((r) => r.publicID === "b")).toBe(false);
    expect(loadActiveTarget(s)).toBe("a");
  });

  it.each([["{not json"], ['{"a":1}'], ["null"]])("a damaged value %j gives the empty default", (text) => {
    const s = store({ [OPEN_TABS_KEY]: text, [RECENT_FILES_KEY]: text });
    expect(loadTabs(s)).toEqual([]);
    expect(loadRecentFiles(s)).toEqual([]);
  });

  it("a store that throws reads as empty", () => {
    const throwing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem() {},
    };
    expect(loadTabs(throwing)).toEqual([]);
    expect(loadActiveTarget(throwing)).toBeUndefined();
  });
});
