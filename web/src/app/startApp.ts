import { createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { startConsoleMirror } from "../logs/startConsoleMirror";
import { isDesktopShell, showMessageDialog } from "../platform/bridge";
import { buildTimeApiUrl } from "../service/apiUrl";
import { loadDesktopToken } from "../storage/desktopToken";
import { App } from "./App";
import { DROP_REFUSAL_TEXT, DROP_REFUSAL_TITLE, installDropRefusal } from "./dropRefusal";
import { changeThemeColor } from "./themeColor";

declare global {
  interface Window {
    changeThemeColor: typeof changeThemeColor;
  }
}

function tellUserDropRefused(): void {
  if (isDesktopShell()) {
    showMessageDialog({ title: DROP_REFUSAL_TITLE, message: DROP_REFUSAL_TEXT, kind: "error" }).catch((error) =>
      console.error("[startApp] message dialog failed:", error),
    );
  } else {
    window.alert(DROP_REFUSAL_TEXT);
  }
}

function domParsed(): Promise<void> {
  if (document.readyState !== "loading") return Promise.resolve();
  return new Promise((resolve) => document.addEventListener("DOMContentLoaded", () => resolve(), { once: true }));
}

/** Start-up of the application page, in the order the page relies on; resolves to the mounted root. */
export async function startApp(): Promise<Root> {
  startConsoleMirror();
  if (isDesktopShell()) document.body.classList.add("desktop-native-app");
  installDropRefusal(window, tellUserDropRefused);
  window.changeThemeColor = changeThemeColor;

  // The first authenticated request (the user's /auth/me) needs the shell's token. A
  // token an earlier version kept without its server came from the build's default.
  await Promise.all([domParsed(), loadDesktopToken(buildTimeApiUrl())]);
  const container = document.getElementById("root");
  if (!container) throw new Error("The page has no #root element to mount the interface in");
  const root = createRoot(container);
  root.render(createElement(App));
  return root;
}
