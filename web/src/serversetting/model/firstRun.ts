import type { ServerSnapshot } from "./serverModel";

const FIRST_RUN_DISMISSED_KEY = "tessel-server-prompt-dismissed";

/** No server chosen yet (and none waiting for a restart). */
export function isFirstRun(snap: ServerSnapshot): boolean {
  return snap.phase === "ready" && !!snap.info && snap.info.isDefault && !snap.info.restartNeeded;
}

export function firstRunDismissed(): boolean {
  try {
    return globalThis.localStorage?.getItem(FIRST_RUN_DISMISSED_KEY) === "1";
  } catch {
    return false;
  }
}

export function dismissFirstRun(): void {
  try {
    globalThis.localStorage?.setItem(FIRST_RUN_DISMISSED_KEY, "1");
  } catch {
    /* dropped */
  }
}
