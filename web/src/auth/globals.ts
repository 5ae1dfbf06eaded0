// Start-up of the session side of a page: the console mirror and its global flush.
import { accountRequest } from "../service";
import { installConsoleMirror, type ConsoleMirror } from "./console-mirror";

declare global {
  interface Window {
    flushConsoleLogs?: () => void;
  }
}

let mirror: ConsoleMirror | null = null;

/** Called by the application page and the standalone editor page at start. */
export function startConsoleMirror(): void {
  if (mirror || typeof window === "undefined") return;
  // The port 7777 page is the local debugging setup; its console stays local.
  if (window.location.port === "7777") return;
  let storage: Storage | undefined;
  try {
    storage = window.sessionStorage;
  } catch {
    storage = undefined;
  }
  mirror = installConsoleMirror({
    console: window.console,
    request: accountRequest,
    sessionStorage: storage,
    window,
    document,
    userAgent: navigator.userAgent,
  });
  window.flushConsoleLogs = () => mirror?.flush();
}
