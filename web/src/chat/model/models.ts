interface ChatModel {
  id: string;
  label: string;
}

export const CHAT_MODELS: readonly ChatModel[] = [
  { id: "claude-opus-4-6", label: "Opus 4.6" },
  { id: "claude-sonnet-4-5-20250929", label: "Sonnet 4.5" },
  { id: "claude-haiku-4-5-20251001", label: "Haiku 4.5" },
];

export const DEFAULT_CHAT_MODEL = "claude-sonnet-4-5-20250929";

/** An id the list does not know is still sent as it is; only its label falls back. */
export function modelLabel(id: string): string {
  return (CHAT_MODELS.find((m) => m.id === id) ?? CHAT_MODELS.find((m) => m.id === DEFAULT_CHAT_MODEL)!).label;
}

export type PermissionMode = "plan" | "write" | "all";

export interface PermissionModeInfo {
  id: PermissionMode;
  label: string;
  tone: "neutral" | "amber" | "red";
  description: string;
}

export const PERMISSION_MODES: readonly PermissionModeInfo[] = [
  {
    id: "plan",
    label: "Plan",
    tone: "neutral",
    description: "Read-only. LLM can read tessel docs and your filesystem but cannot make changes.",
  },
  {
    id: "write",
    label: "Write",
    tone: "amber",
    description: "Write mode. LLM can read tessel docs and your filesystem, but can only write to your tessel doc.",
  },
  {
    id: "all",
    label: "All Tools",
    tone: "red",
    description: "Full access. LLM can use all tools without restriction. Equivalent to 'dangerously skip permissions' in Claude Code.",
  },
];

const DEFAULT_PERMISSION_MODE: PermissionMode = "write";

export function permissionModeInfo(id: string): PermissionModeInfo {
  return PERMISSION_MODES.find((m) => m.id === id) ?? PERMISSION_MODES.find((m) => m.id === DEFAULT_PERMISSION_MODE)!;
}
