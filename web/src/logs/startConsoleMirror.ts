// Start-up of the console mirror and its global flush, for the application page and
// the standalone editor page.
import { browserUserAgent, hasWindow, isLocalDebugPage, pageSessionStorage } from "../platform/page";
import { accountRequest } from "../service";
import { installConsoleMirror, type ConsoleMirror } from "./consoleMirror";

declare global {
  interface Window {
    flushConsoleLogs?: () => void;
  }
}

let mirror: ConsoleMirror | null = null;

export function startConsoleMirror(): void {
  if (mirror || !hasWindow() || isLocalDebugPage()) return;
  mirror = installConsoleMirror({
    console: window.console,
    request: accountRequest,
    sessionStorage: pageSessionStorage(),
    window,
    document,
    userAgent: browserUserAgent(),
  });
  window.flushConsoleLogs = () => mirror?.flush();
}
