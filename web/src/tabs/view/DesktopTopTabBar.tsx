import "./tabs.css";
import { type MouseEvent, useState } from "react";
import { startWindowDrag, toggleWindowMaximize } from "../../platform/window";
import { CloseIcon, DocIcon, HomeIcon, PlusIcon } from "../../ui/icons";
import { createBarGesture } from "../model/barGesture";
import { useDesktopTabs } from "./DesktopTabsContext";
import { RecentFilesMenu } from "./RecentFilesMenu";

const NO_DRAG = "[data-no-window-drag]";

function report(what: string) {
  return (error: unknown) => console.error(`[DesktopTopTabBar] ${what} failed`, error);
}

export function DesktopTopTabBar() {
  const tabs = useDesktopTabs();
  const [gesture] = useState(createBarGesture);

  if (!tabs.isEnabled) return null;

  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as Element).closest(NO_DRAG)) return;
    if (gesture.down(e.clientX, e.clientY, e.detail) === "maximise") toggleWindowMaximize().catch(report("maximise"));
  };
  const onMouseMove = (e: MouseEvent) => {
    if (gesture.move(e.clientX, e.clientY, (e.buttons & 1) === 1) === "drag") startWindowDrag().catch(report("window drag"));
  };

  return (
    <nav className="tab-bar" onMouseDown={onMouseDown} onMouseMove={onMouseMove} onMouseUp={gesture.up} onMouseLeave={gesture.up} aria-label="Open documents">
      {/* The drag areas serve the pointer only; a screen reader has nothing to do with them. */}
      <div className="tab-drag" title="Drag window" aria-hidden="true" />
      <button
        type="button"
        data-no-window-drag
        className={`tab-home ${tabs.activeTarget === "home" ? "active" : ""}`}
        aria-label="Home"
        aria-current={tabs.activeTarget === "home" ? "page" : undefined}
        title="Home"
        onClick={tabs.openHome}
      >
        <HomeIcon />
      </button>
      <div className="tab-list" role="list">
        {tabs.tabs.map((tab) => {
          const active = tabs.activeTarget === tab.publicID;
          return (
            <div key={tab.publicID} role="listitem" className={`tab ${active ? "active" : ""}`} data-no-window-drag title={tab.title}>
              <button
                type="button"
                aria-current={active ? "page" : undefined}
                className="tab-open"
                onClick={() => tabs.openDocumentTab({ publicID: tab.publicID })}
              >
                <span className="tab-emoji">{tab.emojiIcon ?? <DocIcon />}</span>
                <span className="tab-title">{tab.title}</span>
              </button>
              <button
                type="button"
                className="tab-close"
                aria-label={`Close ${tab.title}`}
                onClick={(e) => {
                  e.stopPropagation();
                  tabs.closeTab(tab.publicID);
                }}
              >
                <CloseIcon size={12} />
              </button>
            </div>
          );
        })}
      </div>
      <button
        type="button"
        data-no-window-drag
        className="tab-new"
        aria-label="Create new file"
        title="Create new file"
        disabled={tabs.isCreatingDocument}
        onClick={() => void tabs.createAndOpenDocumentTab()}
      >
        {tabs.isCreatingDocument ? "..." : <PlusIcon />}
      </button>
      <div className="tab-drag tab-drag-fill" title="Drag window" aria-hidden="true" />
      <RecentFilesMenu />
    </nav>
  );
}
