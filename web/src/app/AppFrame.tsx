import { Outlet } from "react-router";
import { DesktopTabsProvider } from "../tabs/view/DesktopTabsContext";
import { DesktopTopTabBar } from "../tabs/view/DesktopTopTabBar";
import { KeptDocumentPages } from "./KeptDocumentPages";
import { useKeyboardShortcuts } from "./useKeyboardShortcuts";

function Frame() {
  useKeyboardShortcuts();
  return (
    <div className="app-frame">
      <DesktopTopTabBar />
      <div className="app-page">
        <KeptDocumentPages />
        <Outlet />
      </div>
    </div>
  );
}

/** Every page sits in this frame: the tab state and bar above, the shortcuts around. */
export function AppFrame() {
  return (
    <DesktopTabsProvider>
      <Frame />
    </DesktopTabsProvider>
  );
}
