// Which space the interface works in. Storage failures read as empty and writes
// are dropped: a locked-down web view must still start, in the local space.

export type Space = "local" | "cloud";
export const CURRENT_SPACE_KEY = "tessel-current-space";

function read(): string | null {
  try {
    return globalThis.localStorage?.getItem(CURRENT_SPACE_KEY) ?? null;
  } catch {
    return null;
  }
}

export function getCurrentSpace(): Space {
  const v = read();
  return v === "cloud" ? "cloud" : "local";
}

export function isCurrentSpaceLocal(): boolean {
  return read() !== "cloud";
}

export function setCurrentSpace(space: Space): void {
  try {
    globalThis.localStorage?.setItem(CURRENT_SPACE_KEY, space);
  } catch {
    /* dropped */
  }
}
