// Review mode is a per-document choice of this user on this machine, off
// unless turned on. Changes of it are announced to every open editor of the
// document in the page.

const KEY = "tessel.reviewMode.";
const EVENT = "tessel-review-mode";

export function readReviewMode(documentId: string): boolean {
  try {
    return globalThis.localStorage?.getItem(KEY + documentId) === "on";
  } catch {
    return false;
  }
}

export function writeReviewMode(documentId: string, on: boolean): void {
  try {
    if (on) globalThis.localStorage?.setItem(KEY + documentId, "on");
    else globalThis.localStorage?.removeItem(KEY + documentId);
  } catch {
    // Storage refused (private mode, quota): the choice lasts for this page only.
  }
  globalThis.dispatchEvent?.(new CustomEvent(EVENT, { detail: { documentId, on } }));
}

export function onReviewModeChange(listener: (documentId: string, on: boolean) => void): () => void {
  const handler = (e: Event) => {
    const { documentId, on } = (e as CustomEvent<{ documentId: string; on: boolean }>).detail;
    listener(documentId, on);
  };
  globalThis.addEventListener?.(EVENT, handler);
  return () => globalThis.removeEventListener?.(EVENT, handler);
}
