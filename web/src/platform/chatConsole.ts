// Developer-console access to the background chat executor, like the search
// helpers: hand a session to it or take it back without a chat view. The
// window global is typed loosely: this layer sits below the chat that owns it.

declare global {
  interface Window {
    __backgroundChatSessions?: unknown;
  }
}

/** Publishes `api` on the window; the returned function withdraws it unless another took its place. */
export function installBackgroundChatHelper(api: object): () => void {
  if (typeof window === "undefined") return () => {};
  window.__backgroundChatSessions = api;
  return () => {
    if (window.__backgroundChatSessions === api) delete window.__backgroundChatSessions;
  };
}
