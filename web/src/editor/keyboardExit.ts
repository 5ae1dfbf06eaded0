// Tab stays in the editor (it indents and moves between cells), so a keyboard user
// needs another way out: Escape that nothing in the editor used (a menu, the emoji
// suggestions) moves the focus to the editor's column, from where Tab and Shift+Tab
// reach the rest of the page.

export function leavesEditor(e: Pick<KeyboardEvent, "key" | "defaultPrevented" | "shiftKey" | "ctrlKey" | "altKey" | "metaKey" | "isComposing">): boolean {
  return e.key === "Escape" && !e.defaultPrevented && !e.isComposing && !e.shiftKey && !e.ctrlKey && !e.altKey && !e.metaKey;
}

/** Listens below the editor's own handlers (on its mount element) and hands the focus to `target`. */
export function installKeyboardExit(mount: HTMLElement, target: () => HTMLElement | null): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (!leavesEditor(e)) return;
    const to = target();
    if (!to) return;
    if (!to.hasAttribute("tabindex")) to.setAttribute("tabindex", "-1");
    to.focus({ preventScroll: true });
  };
  mount.addEventListener("keydown", onKey);
  return () => mount.removeEventListener("keydown", onKey);
}
