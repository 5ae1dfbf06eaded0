// Records and events of the chat. Stored records are read back from the user's
// machine, so every reader treats them as untrusted shapes.
import type { ToolResult } from "../../agent/result";

export type { ToolResult };

/** One attachment of a chat message: a MIME type and the file's bytes in standard Base64. */
export interface FileAttachment {
  media_type: string;
  data: string;
}

/**
 * How an attachment sits in a stored message list: the bytes live in IndexedDB
 * under `dataRef` (local storage would run out of room after a few images).
 */
interface StoredAttachment {
  media_type: string;
  dataRef: string;
}

export type PermissionMode = "plan" | "write" | "all";

export interface ChatThreadRecord {
  sessionId: string;
  title: string | null;
  directory: string | null;
  lastMessageTime: number;
  createdAt: number;
}

export interface ChatMessageRecord {
  id: string;
  role: "user" | "assistant";
  content?: string;
  type?: "tool_use";
  toolName?: string;
  toolUseId?: string;
  toolInput?: Record<string, unknown>;
  toolResult?: ToolResult;
  toolError?: string;
  /** Full attachments in memory; the stored form references IndexedDB (see StoredAttachment). */
  attachments?: Array<FileAttachment | StoredAttachment>;
  elapsedTime?: number;
  cancelled?: true;
  /** A user message that did not reach the agent (its session failed to start, or the send failed). */
  failed?: true;
  /** Stored form only: `toolInput` / `toolResult` too large for local storage, kept in IndexedDB. */
  toolInputRef?: string;
  toolResultRef?: string;
}

export type ChatEvent =
  | { type: "streamChunk"; chunk: string; done: boolean }
  | { type: "toolRequest"; requestId: string; toolName: string; toolInput: Record<string, unknown> }
  | { type: "toolUse"; requestId: string; toolName: string; toolInput: Record<string, unknown> }
  | { type: "error"; error: string }
  | { type: "titleGenerated"; title: string };

/** A chat session whose tool requests the background executor answers. */
export interface BackgroundSession {
  sessionId: string;
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string;
  userPublicID: string;
  directory: string | null;
}

export function isStoredAttachment(a: FileAttachment | StoredAttachment): a is StoredAttachment {
  return typeof (a as StoredAttachment).dataRef === "string";
}
