// "This document is now on screen": the editor says so once it has mounted, and the
// creation of a new document waits for it, so that a second Ctrl+= pressed while the
// first new document is still opening is not taken for a request for another one.

type Listener = (publicID: string) => void;
const listeners = new Set<Listener>();

export function notifyDocumentShown(publicID: string): void {
  for (const l of [...listeners]) l(publicID);
}

/** Resolves when `publicID` is shown, or after `limitMs` (a page that never shows must not block creation). */
export function whenDocumentShown(publicID: string, limitMs: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      listeners.delete(listener);
      resolve();
    };
    const listener: Listener = (id) => {
      if (id === publicID) done();
    };
    const timer = setTimeout(done, limitMs);
    listeners.add(listener);
  });
}
