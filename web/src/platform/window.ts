// The shell's window facilities used by the tab bar.
import { invoke } from "./bridge";

export function startWindowDrag(): Promise<void> {
  return invoke<void>("builtin:window.startDragging");
}

export function toggleWindowMaximize(): Promise<void> {
  return invoke<void>("builtin:window.toggleMaximize");
}
