// The desktop check, computed once when the interface's shared code loads: the shell
// injects its bridge before any page script runs, so the answer cannot change later.
import { isDesktopShell } from "./bridge";

const IS_DESKTOP: boolean = isDesktopShell();

export function isDesktop(): boolean {
  return IS_DESKTOP;
}

declare global {
  interface Window {
    /** The server the desktop shell runs with this time (its setting, else the build's default). */
    readonly __TESSEL_SERVICE_URL__?: string;
  }
}

/** The address the desktop shell handed the page at its start, when it did. */
export function shellServiceUrl(): string | undefined {
  const url = typeof window === "undefined" ? undefined : window.__TESSEL_SERVICE_URL__;
  return typeof url === "string" && url ? url : undefined;
}
