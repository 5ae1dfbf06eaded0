// The window-wide keyboard shortcuts of the desktop app (Ctrl stands where a Mac
// has Cmd). Deciding is apart from acting so each key can be checked alone.

export type ShortcutAction = "swallow" | "previous-tab" | "next-tab" | "back" | "forward" | "create" | "close-tab" | null;

export interface KeyInfo {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  /** The key is held down and the system repeats it. */
  repeat?: boolean;
  /** What has focus: an editable field, the editor, or something else. */
  focus: "input" | "editor" | "other";
}

export function shortcutFor(k: KeyInfo): ShortcutAction {
  const primary = k.ctrlKey;
  if (k.key === "Backspace" && !k.ctrlKey && !k.metaKey && !k.altKey) return k.focus === "other" ? "swallow" : null;
  if (!primary || k.altKey) return null;
  const bracketLeft = k.code === "BracketLeft" || k.key === "[" || k.key === "{";
  const bracketRight = k.code === "BracketRight" || k.key === "]" || k.key === "}";
  if (k.shiftKey && bracketLeft) return "previous-tab";
  if (k.shiftKey && bracketRight) return "next-tab";
  if (k.shiftKey) return null;
  if (bracketLeft) return "back";
  if (bracketRight) return "forward";
  if (k.key === "ArrowLeft") return k.focus === "other" ? "back" : null;
  if (k.key === "ArrowRight") return k.focus === "other" ? "forward" : null;
  // A held key would make a document per repeat; a press while one is being made is
  // refused by the tab state itself.
  if (k.key === "=" || k.code === "Equal") return k.repeat ? "swallow" : "create";
  if (k.key === "w" || k.key === "W") return "close-tab";
  return null;
}

export function focusKind(target: EventTarget | null): KeyInfo["focus"] {
  const el = target as HTMLElement | null;
  if (!el || typeof el.closest !== "function") return "other";
  if (el.closest(".ProseMirror")) return "editor";
  if (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.isContentEditable) return "input";
  return "other";
}
