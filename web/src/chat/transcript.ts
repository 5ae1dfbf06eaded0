// The shapes of the transcript's entries, one definition for every writer.
import type { ToolResult } from "../agent";
import { newMessageId } from "./messageIds";
import type { ChatEvent, ChatMessageRecord, FileAttachment } from "./types";

type ToolEvent = Extract<ChatEvent, { type: "toolRequest" | "toolUse" }>;

export function toolEntry(e: Pick<ToolEvent, "requestId" | "toolName" | "toolInput">): ChatMessageRecord {
  return { id: e.requestId, role: "assistant", type: "tool_use", toolName: e.toolName, toolUseId: e.requestId, toolInput: e.toolInput };
}

/** The entry with its answer; a failed call shows its error on the row. */
export function markToolAnswered(entry: ChatMessageRecord, result: ToolResult): ChatMessageRecord {
  const toolError = !result.success && result.error ? result.error : undefined;
  return { ...entry, toolResult: result, ...(toolError ? { toolError } : {}) };
}

export function userMessage(text: string, attachments: FileAttachment[] | undefined, now: number): ChatMessageRecord {
  return { id: newMessageId("msg-", now), role: "user", content: text, ...(attachments ? { attachments } : {}) };
}

export function flushText(text: string, now: number): ChatMessageRecord {
  return { id: newMessageId("msg-", now), role: "assistant", content: text };
}

/** What a cancel leaves: the partial text (if any) and the notice, both marked. */
export function cancelEntries(streamed: string, now: number): ChatMessageRecord[] {
  const out: ChatMessageRecord[] = [];
  if (streamed) out.push({ id: newMessageId("msg-partial-", now), role: "assistant", content: streamed, cancelled: true });
  out.push({ id: newMessageId("msg-cancelled-", now), role: "assistant", content: "Request cancelled", cancelled: true });
  return out;
}
