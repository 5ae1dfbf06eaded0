import { type KeyboardEvent, useEffect, useRef, useState } from "react";
import { ClockIcon, DocIcon } from "../ui/icons";
import { nextMenuIndex } from "../ui/menuKeys";
import { useDismiss } from "../ui/useDismiss";
import { useDesktopTabs } from "./DesktopTabsContext";

/** The tab bar's clock button and its list of recently visited files. */
export function RecentFilesMenu() {
  const tabs = useDesktopTabs();
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const openedByKey = useRef(false);
  // Closing with the focus inside gives the keyboard back to the button, not to the page's start.
  const close = () => {
    const inside = menu.current?.contains(document.activeElement) ?? false;
    setOpen(false);
    if (inside) button.current?.focus();
  };
  useDismiss(open, [menu, button], close);

  const items = () => [...(menu.current?.querySelectorAll<HTMLElement>("[role='menuitem']") ?? [])];
  useEffect(() => {
    if (open && openedByKey.current) items()[0]?.focus();
  }, [open]);

  const onMenuKey = (e: KeyboardEvent) => {
    if (e.key === "Tab") return setOpen(false);
    const list = items();
    const next = nextMenuIndex(list.indexOf(document.activeElement as HTMLElement), list.map(() => true), e.key);
    if (next === null) return;
    e.preventDefault();
    list[next].focus();
  };

  return (
    <div className="tab-recent" data-no-window-drag>
      <button
        ref={button}
        type="button"
        aria-label="Open recent files list"
        aria-haspopup="menu"
        aria-expanded={open}
        title="Recently visited files"
        onClick={(e) => {
          // detail 0: Enter or Space, not a pointer press.
          openedByKey.current = e.detail === 0;
          setOpen((o) => !o);
        }}
        onKeyDown={(e) => {
          if (e.key !== "ArrowDown" || open) return;
          e.preventDefault();
          openedByKey.current = true;
          setOpen(true);
        }}
      >
        <ClockIcon />
      </button>
      {open && (
        // The heading and the empty note stand beside the menu: a menu holds only its items.
        <div ref={menu} className="recent-menu" onKeyDown={onMenuKey}>
          <h3 id="recent-menu-heading">Recently visited files</h3>
          {tabs.recentFiles.length === 0 ? (
            <p className="recent-empty">No recent files</p>
          ) : (
            <div role="menu" aria-labelledby="recent-menu-heading">
              {tabs.recentFiles.map((r) => (
                <button
                  key={r.publicID}
                  type="button"
                  role="menuitem"
                  className="recent-item"
                  onClick={() => {
                    setOpen(false);
                    tabs.openDocumentTab({ publicID: r.publicID, title: r.title, emojiIcon: r.emojiIcon });
                  }}
                >
                  <span className="tab-emoji">{r.emojiIcon ?? <DocIcon />}</span>
                  <span>{r.title}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
