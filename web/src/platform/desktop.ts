// The desktop check, computed once when the interface's shared code loads: the shell
// injects its bridge before any page script runs, so the answer cannot change later.
import { isDesktopShell } from "./bridge";

export const IS_DESKTOP: boolean = isDesktopShell();

export function isDesktop(): boolean {
  return IS_DESKTOP;
}
