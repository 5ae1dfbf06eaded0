import { createContext, type ReactNode, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { isDesktop } from "../../platform/desktop";
import { documentRecords } from "../../service";
import {
  type ActiveTarget,
  type RecentFile,
  type Tab,
  type TabInput,
  type TabsState,
  bumpRecent,
  closeTab as closeTabRule,
  documentPath,
  followRoute,
  initialActiveTarget,
  isHomePath,
  removeDocument as removeDocumentRule,
  renameListed,
  replaceTab,
  upsertTab,
} from "../model/tabRules";
import { type KeyValueStore, loadActiveTarget, loadRecentFiles, loadTabs, saveTabState } from "../model/tabStorage";
import { whenDocumentShown } from "../../util/documentShown";

/** The longest a new document may take to appear before another creation is accepted. */
const SHOWN_LIMIT_MS = 3000;

interface DesktopTabsValue {
  isEnabled: boolean;
  tabs: Tab[];
  recentFiles: RecentFile[];
  activeTarget: ActiveTarget;
  isCreatingDocument: boolean;
  openHome(): void;
  openDocumentTab(input: TabInput): void;
  replaceDocumentTab(oldId: string, input: TabInput): void;
  closeTab(publicID: string): void;
  removeDocument(publicID: string): void;
  createAndOpenDocumentTab(): Promise<void>;
  updateDocumentMetadata(input: TabInput): void;
  /** Renames a document only where a tab or recent entry already lists it. */
  renameListedDocument(input: TabInput): void;
}

const noop = () => {};
const DISABLED: DesktopTabsValue = {
  isEnabled: false,
  tabs: [],
  recentFiles: [],
  activeTarget: "home",
  isCreatingDocument: false,
  openHome: noop,
  openDocumentTab: noop,
  replaceDocumentTab: noop,
  closeTab: noop,
  removeDocument: noop,
  createAndOpenDocumentTab: async () => {},
  updateDocumentMetadata: noop,
  renameListedDocument: noop,
};

const DesktopTabsContext = createContext<DesktopTabsValue | null>(null);

type CreateDocument = () => Promise<{ status: number; data: { publicID?: string; title?: string; emojiIcon?: string } | null }>;

const defaultCreate: CreateDocument = () => documentRecords.forSpace().create();

function storage(): KeyValueStore | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function DesktopTabsProvider({
  children,
  enabled = isDesktop(),
  store = storage(),
  createDocument = defaultCreate,
  now = Date.now,
}: {
  children: ReactNode;
  enabled?: boolean;
  store?: KeyValueStore;
  createDocument?: CreateDocument;
  now?: () => number;
}) {
  const navigate = useNavigate();
  const location = useLocation();
  const [state, setState] = useState<TabsState>(() =>
    enabled
      ? {
          tabs: loadTabs(store),
          recentFiles: loadRecentFiles(store),
          activeTarget: initialActiveTarget(location.pathname, loadActiveTarget(store)),
        }
      : { tabs: [], recentFiles: [], activeTarget: "home" },
  );
  const [isCreatingDocument, setCreating] = useState(false);
  const creating = useRef(false);
  const pathRef = useRef(location.pathname);
  pathRef.current = location.pathname;
  const stateRef = useRef(state);
  stateRef.current = state;

  const go = useCallback(
    (target: ActiveTarget) => {
      const path = target === "home" ? "/" : documentPath(target);
      const here = target === "home" ? isHomePath(pathRef.current) : pathRef.current === path;
      if (!here) navigate(path);
    },
    [navigate],
  );

  // The route is the truth about what is shown; the tab state follows it.
  useEffect(() => {
    if (enabled) setState((s) => followRoute(s, location.pathname, now()));
  }, [enabled, location.pathname, now]);

  const first = useRef(true);
  useEffect(() => {
    if (!enabled) return;
    if (first.current) {
      first.current = false;
      return;
    }
    saveTabState(store, state.tabs, state.activeTarget, state.recentFiles);
  }, [enabled, store, state]);

  const update = useCallback((f: (s: TabsState) => TabsState) => {
    const next = f(stateRef.current);
    stateRef.current = next;
    setState(next);
  }, []);

  const openHome = useCallback(() => {
    update((s) => ({ ...s, activeTarget: "home" }));
    go("home");
  }, [update, go]);

  const openDocumentTab = useCallback(
    (input: TabInput) => {
      if (enabled) update((s) => ({ ...s, tabs: upsertTab(s.tabs, input), activeTarget: input.publicID }));
      go(input.publicID);
    },
    [enabled, update, go],
  );

  const replaceDocumentTab = useCallback(
    (oldId: string, input: TabInput) => {
      if (enabled) update((s) => replaceTab(s, oldId, input, now()));
      if (pathRef.current === documentPath(oldId) || !enabled) navigate(documentPath(input.publicID), { replace: true });
    },
    [enabled, update, navigate, now],
  );

  const closeTab = useCallback(
    (publicID: string) => {
      const { state: next, open } = closeTabRule(stateRef.current, publicID);
      if (next === stateRef.current) return;
      update(() => next);
      if (open !== null) go(open);
    },
    [update, go],
  );

  const removeDocument = useCallback(
    (publicID: string) => {
      update((s) => removeDocumentRule(s, publicID));
      go("home");
    },
    [update, go],
  );

  const updateDocumentMetadata = useCallback(
    (input: TabInput) => {
      if (!enabled) return;
      update((s) => ({ ...s, tabs: upsertTab(s.tabs, input), recentFiles: bumpRecent(s.recentFiles, input, now()) }));
    },
    [enabled, update, now],
  );

  const renameListedDocument = useCallback(
    (input: TabInput) => {
      if (!enabled) return;
      update((s) => {
        const next = renameListed(s, input);
        return next === s ? s : { ...s, ...next };
      });
    },
    [enabled, update],
  );

  const createAndOpenDocumentTab = useCallback(async () => {
    if (creating.current) return;
    creating.current = true;
    setCreating(true);
    try {
      const answer = await createDocument();
      if (answer.status === 200 && answer.data?.publicID) {
        const shown = whenDocumentShown(answer.data.publicID, SHOWN_LIMIT_MS);
        openDocumentTab({ publicID: answer.data.publicID, title: answer.data.title, emojiIcon: answer.data.emojiIcon });
        // Until the new document is on screen a further request is the same press repeated.
        await shown;
      }
    } catch (error) {
      console.error("[DesktopTabs] creating a document failed", error);
    } finally {
      creating.current = false;
      setCreating(false);
    }
  }, [createDocument, openDocumentTab]);

  const value = useMemo<DesktopTabsValue>(
    () => ({
      isEnabled: enabled,
      ...state,
      isCreatingDocument,
      openHome,
      openDocumentTab,
      replaceDocumentTab,
      closeTab,
      removeDocument,
      createAndOpenDocumentTab,
      updateDocumentMetadata,
      renameListedDocument,
    }),
    [
      enabled,
      state,
      isCreatingDocument,
      openHome,
      openDocumentTab,
      replaceDocumentTab,
      closeTab,
      removeDocument,
      createAndOpenDocumentTab,
      updateDocumentMetadata,
      renameListedDocument,
    ],
  );
  return <DesktopTabsContext.Provider value={value}>{children}</DesktopTabsContext.Provider>;
}

export function useDesktopTabs(): DesktopTabsValue {
  return useContext(DesktopTabsContext) ?? DISABLED;
}
