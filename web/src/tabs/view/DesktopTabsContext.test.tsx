// @vitest-environment jsdom
import { notifyDocumentShown } from "../../util/documentShown";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { MemoryRouter, useLocation } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { DesktopTabsProvider, useDesktopTabs } from "./DesktopTabsContext";
import { ACTIVE_TAB_KEY, OPEN_TABS_KEY, RECENT_FILES_KEY } from "../model/tabStorage";

afterEach(cleanup);

function memoryStore(initial: Record<string, string> = {}) {
  const values = { ...initial };
  return { values, getItem: (k: string) => values[k] ?? null, setItem: (k: string, v: string) => void (values[k] = v) };
}

function setup(
  path: string,
  options: { enabled?: boolean; store?: ReturnType<typeof memoryStore>; create?: () => Promise<{ status: number; data: { publicID: string } }> } = {},
) {
  const store = options.store ?? memoryStore();
  let creations = 0;
  const createDocument = options.create ?? (async () => ({ status: 200, data: { publicID: `new${++creations}` } }));
  const wrapper = ({ children }: { children: ReactNode }) => (
    <MemoryRouter initialEntries={[path]}>
      <DesktopTabsProvider enabled={options.enabled ?? true} store={store} createDocument={createDocument} now={() => 1000}>
        {children}
      </DesktopTabsProvider>
    </MemoryRouter>
  );
  const hook = renderHook(() => ({ tabs: useDesktopTabs(), path: useLocation().pathname }), { wrapper });
  return { ...hook, store };
}

describe("DesktopTabsProvider", () => {
  it("opening a document path directly adds an Untitled tab, makes it active and recent, and stores all three keys", async () => {
    const { result, store } = setup("/doc/abc");
    await waitFor(() => expect(result.current.tabs.tabs).toEqual([{ publicID: "abc", title: "Untitled" }]));
    expect(result.current.tabs.activeTarget).toBe("abc");
    act(() => result.current.tabs.updateDocumentMetadata({ publicID: "abc", title: "Plan", emojiIcon: "🎯" }));
    expect(JSON.parse(store.values[OPEN_TABS_KEY])).toEqual([{ publicID: "abc", title: "Plan", emojiIcon: "🎯" }]);
    expect(JSON.parse(store.values[ACTIVE_TAB_KEY])).toBe("abc");
    expect(JSON.parse(store.values[RECENT_FILES_KEY])[0]).toEqual({ publicID: "abc", title: "Plan", emojiIcon: "🎯", lastVisitedAt: 1000 });
  });

  it("restores stored tabs and closes the active one back to the tab before it", async () => {
    const store = memoryStore({
      [OPEN_TABS_KEY]: JSON.stringify([
        { publicID: "a", title: "A" },
        { publicID: "b", title: "B" },
      ]),
    });
    const { result } = setup("/doc/b", { store });
    await waitFor(() => expect(result.current.tabs.activeTarget).toBe("b"));
    act(() => result.current.tabs.closeTab("b"));
    await waitFor(() => expect(result.current.path).toBe("/doc/a"));
    expect(result.current.tabs.tabs.map((t) => t.publicID)).toEqual(["a"]);
    act(() => result.current.tabs.closeTab("a"));
    await waitFor(() => expect(result.current.path).toBe("/"));
    expect(result.current.tabs.activeTarget).toBe("home");
  });

  it("replacing the open document's tab shows the new document in its place", async () => {
    const store = memoryStore({
      [OPEN_TABS_KEY]: JSON.stringify([
        { publicID: "a", title: "A" },
        { publicID: "old", title: "Old" },
        { publicID: "c", title: "C" },
      ]),
    });
    const { result } = setup("/doc/old", { store });
    await waitFor(() => expect(result.current.tabs.activeTarget).toBe("old"));
    act(() => result.current.tabs.replaceDocumentTab("old", { publicID: "moved" }));
    await waitFor(() => expect(result.current.path).toBe("/doc/moved"));
    expect(result.current.tabs.tabs.map((t) => [t.publicID, t.title])).toEqual([
      ["a", "A"],
      ["moved", "Old"],
      ["c", "C"],
    ]);
  });

  it("creates one document however often creation is asked while one runs", async () => {
    let calls = 0;
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { result } = setup("/", { create: async () => (calls++, await gate, { status: 200, data: { publicID: "fresh" } }) });
    act(() => {
      void result.current.tabs.createAndOpenDocumentTab();
      void result.current.tabs.createAndOpenDocumentTab();
      void result.current.tabs.createAndOpenDocumentTab();
    });
    expect(result.current.tabs.isCreatingDocument).toBe(true);
    await act(async () => release());
    await waitFor(() => expect(result.current.path).toBe("/doc/fresh"));
    // Until the new document is on screen, another request is the same press again.
    act(() => void result.current.tabs.createAndOpenDocumentTab());
    expect(calls).toBe(1);
    await act(async () => notifyDocumentShown("fresh"));
    await waitFor(() => expect(result.current.tabs.isCreatingDocument).toBe(false));
    // Once it is shown, the next press makes the next one at once.
    await act(async () => void result.current.tabs.createAndOpenDocumentTab());
    expect(calls).toBe(2);
  });

  it("in a browser nothing is tracked or stored", async () => {
    const { result, store } = setup("/doc/abc", { enabled: false });
    act(() => result.current.tabs.updateDocumentMetadata({ publicID: "abc", title: "Plan" }));
    expect(result.current.tabs).toMatchObject({ isEnabled: false, tabs: [], activeTarget: "home" });
    expect(store.values).toEqual({});
  });

  it("outside its provider the value is disabled and its operations do nothing", () => {
    const { result } = renderHook(() => useDesktopTabs());
    expect(result.current.isEnabled).toBe(false);
    expect(() => result.current.closeTab("x")).not.toThrow();
  });
});
