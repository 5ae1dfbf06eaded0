// Tab stays in the editor (it indents and moves between cells), so a keyboard user
// needs another way out: Escape that nothing in the editor used (a menu, the emoji
// suggestions) moves the focus to the editor's column. From there Tab goes on to
// what follows the text (the comment threads, the chat panel) and Shift+Tab back
// to what precedes it (the emoji button, the header), both stepping over the text.

const TABBABLE =
  "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), [contenteditable=true], [tabindex]:not([tabindex='-1'])";

export function leavesEditor(e: Pick<KeyboardEvent, "key" | "defaultPrevented" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey" | "isComposing">): boolean {
  return e.key === "Escape" && !e.defaultPrevented && !e.isComposing && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
}

/** The tabbable element next to `mount` (outside it) in document order, forwards or backwards. */
export function stepOver(mount: HTMLElement, backwards: boolean, root: ParentNode = document): HTMLElement | null {
  const all = [...root.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (el) => !mount.contains(el) && !el.closest("[inert], [aria-hidden=true]") && (el.offsetParent !== null || el.getClientRects().length > 0),
  );
  const after = (el: HTMLElement) => (mount.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  return backwards ? ([...all].reverse().find((el) => !after(el)) ?? null) : (all.find(after) ?? null);
}

/** Listens below the editor's own handlers (on its mount element) and hands the focus to `column`. */
export function installKeyboardExit(mount: HTMLElement, column: () => HTMLElement | null): () => void {
  let landed: HTMLElement | null = null;
  const onColumnKey = (e: KeyboardEvent) => {
    if (e.key !== "Tab" || e.target !== landed) return;
    const next = stepOver(mount, e.shiftKey);
    if (!next) return;
    e.preventDefault();
    next.focus();
  };
  const onKey = (e: KeyboardEvent) => {
    if (!leavesEditor(e)) return;
    const to = column();
    if (!to) return;
    if (!to.hasAttribute("tabindex")) to.setAttribute("tabindex", "-1");
    if (landed !== to) {
      landed?.removeEventListener("keydown", onColumnKey);
      landed = to;
      to.addEventListener("keydown", onColumnKey);
    }
    to.focus({ preventScroll: true });
  };
  mount.addEventListener("keydown", onKey);
  return () => {
    mount.removeEventListener("keydown", onKey);
    landed?.removeEventListener("keydown", onColumnKey);
  };
}
