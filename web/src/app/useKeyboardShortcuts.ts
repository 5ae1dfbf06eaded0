import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { isDesktop } from "../platform/desktop";
import { useDesktopTabs } from "../tabs/view/DesktopTabsContext";
import { neighbourTarget } from "../tabs/model/tabRules";
import { focusKind, shortcutFor } from "./shortcuts";

export function useKeyboardShortcuts(enabled = isDesktop()): void {
  const tabs = useDesktopTabs();
  const navigate = useNavigate();
  const tabsRef = useRef(tabs);
  tabsRef.current = tabs;

  useEffect(() => {
    if (!enabled) return;
    const onKeyDown = (e: KeyboardEvent) => {
      const action = shortcutFor({
        key: e.key,
        code: e.code,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        altKey: e.altKey,
        shiftKey: e.shiftKey,
        repeat: e.repeat,
        focus: focusKind(e.target),
      });
      if (!action) return;
      e.preventDefault();
      const t = tabsRef.current;
      switch (action) {
        case "swallow":
          return;
        case "previous-tab":
        case "next-tab": {
          const target = neighbourTarget(t, action === "next-tab" ? 1 : -1);
          if (target === "home") t.openHome();
          else t.openDocumentTab({ publicID: target });
          return;
        }
        case "back":
          return void navigate(-1);
        case "forward":
          return void navigate(1);
        case "create":
          // The tab state refuses a second creation while one is running.
          void t.createAndOpenDocumentTab();
          return;
        case "close-tab":
          if (t.activeTarget !== "home") t.closeTab(t.activeTarget);
          return;
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [enabled, navigate]);
}
