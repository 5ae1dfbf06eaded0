// The system clipboard as the page sees it: absent outside a secure context, and
// refused without a user gesture, so a write may reject.

/** Writes plain text; rejects when the page may not write or has no clipboard. */
export async function writeClipboardText(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard) throw new Error("The clipboard is not available to this page");
  await clipboard.writeText(text);
}
