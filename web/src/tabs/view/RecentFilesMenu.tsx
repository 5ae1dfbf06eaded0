import "./tabs.css";
import { useRef } from "react";
import { ClockIcon, DocIcon } from "../../ui/icons";
import { useMenuKeyboard } from "../../ui/useMenuKeyboard";
import { useDismiss } from "../../ui/useDismiss";
import { useDesktopTabs } from "./DesktopTabsContext";

/** The tab bar's clock button and its list of recently visited files. */
export function RecentFilesMenu() {
  const tabs = useDesktopTabs();
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const { open, setOpen, close, triggerProps, onPanelKey } = useMenuKeyboard(menu, button);
  useDismiss(open, [menu, button], close);

  return (
    <div className="tab-recent" data-no-window-drag>
      <button
        ref={button}
        type="button"
        aria-label="Open recent files list"
        aria-haspopup="menu"
        aria-expanded={open}
        title="Recently visited files"
        {...triggerProps}
      >
        <ClockIcon />
      </button>
      {open && (
        // The heading and the empty note stand beside the menu: a menu holds only its items.
        <div ref={menu} className="recent-menu" onKeyDown={onPanelKey}>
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
