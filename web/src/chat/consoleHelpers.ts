// Developer-console access to the background executor, like the search
// helpers: hand a session to it or take it back without a chat view.
import type { BackgroundToolExecutorApi } from "./BackgroundToolExecutor";

declare global {
  interface Window {
    __backgroundChatSessions?: BackgroundToolExecutorApi;
  }
}

export function installBackgroundChatHelper(api: BackgroundToolExecutorApi): () => void {
  if (typeof window === "undefined") return () => {};
  window.__backgroundChatSessions = api;
  return () => {
    if (window.__backgroundChatSessions === api) delete window.__backgroundChatSessions;
  };
}
