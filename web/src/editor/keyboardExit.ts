import { Plugin } from "prosemirror-state";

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

/**
 * The editor behaviour that takes Escape before the base keymap (which would select
 * the parent node with it); `exit` says whether the focus left.
 */
export function keyboardExitPlugin(exit: () => boolean): Plugin {
  return new Plugin({
    props: {
      handleKeyDown: (_view, e) => leavesEditor(e) && exit(),
    },
  });
}

export interface KeyboardExit {
  /** Moves the focus to the column; false when there is none. */
  exit(): boolean;
  destroy(): void;
}

/**
 * Hands the focus to `column` on an Escape nobody used (a read-only editor has no
 * behaviours to take it), and steps over the text from there.
 */
export function installKeyboardExit(mount: HTMLElement, column: () => HTMLElement | null): KeyboardExit {
  let landed: HTMLElement | null = null;
  const onColumnKey = (e: KeyboardEvent) => {
    if (e.key !== "Tab" || e.target !== landed) return;
    const next = stepOver(mount, e.shiftKey);
    if (!next) return;
    e.preventDefault();
    next.focus();
  };
  const exit = () => {
    const to = column();
    if (!to) return false;
    if (!to.hasAttribute("tabindex")) to.setAttribute("tabindex", "-1");
    if (landed !== to) {
      landed?.removeEventListener("keydown", onColumnKey);
      landed = to;
      to.addEventListener("keydown", onColumnKey);
    }
    to.focus({ preventScroll: true });
    return true;
  };
  const onKey = (e: KeyboardEvent) => {
    if (leavesEditor(e)) exit();
  };
  mount.addEventListener("keydown", onKey);
  return {
    exit,
    destroy() {
      mount.removeEventListener("keydown", onKey);
      landed?.removeEventListener("keydown", onColumnKey);
    },
  };
}
