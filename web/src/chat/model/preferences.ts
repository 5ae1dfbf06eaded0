// The composer's choices, shared by every document.
import { MODEL_KEY, PERMISSION_MODE_KEY, PLAN_MODE_KEY } from "./chatStore";
import type { PermissionMode } from "./types";
import { DEFAULT_CHAT_MODEL } from "./models";

function get(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function set(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* a refused write keeps the earlier choice */
  }
}

export function readModel(): string {
  return get(MODEL_KEY) || DEFAULT_CHAT_MODEL;
}

export function writeModel(id: string): void {
  set(MODEL_KEY, id);
}

export function readPermissionMode(): PermissionMode {
  const mode = get(PERMISSION_MODE_KEY);
  if (mode === "plan" || mode === "write" || mode === "all") return mode;
  const older = get(PLAN_MODE_KEY);
  if (older === "true") return "plan";
  if (older === "false") return "all";
  return "write";
}

export function writePermissionMode(mode: PermissionMode): void {
  set(PERMISSION_MODE_KEY, mode);
}
