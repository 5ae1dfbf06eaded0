// The transcript's entries and their stored form: one definition for every writer.
import type { ToolResult } from "../../agent";
import { newMessageId } from "./messageIds";
import type { ChatStore } from "./chatStore";
import type { ChatEvent, ChatMessageRecord, ChatThreadRecord, FileAttachment } from "./types";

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

/** What a cancel leaves: the partial text (if any) and the notice, both marked. */
export function cancelEntries(streamed: string, now: number): ChatMessageRecord[] {
  const out: ChatMessageRecord[] = [];
  if (streamed) out.push({ id: newMessageId("msg-partial-", now), role: "assistant", content: streamed, cancelled: true });
  out.push({ id: newMessageId("msg-cancelled-", now), role: "assistant", content: "Request cancelled", cancelled: true });
  return out;
}

type MessageStore = Pick<ChatStore, "readChatMessages" | "writeChatMessages">;

/** Appends entries not stored yet (a replayed entry is stored once). */
export function appendStored(store: MessageStore, sessionId: string, entries: ChatMessageRecord[]): void {
  const list = store.readChatMessages(sessionId);
  for (const m of entries) if (!list.some((x) => x.id === m.id)) list.push(m);
  store.writeChatMessages(sessionId, list);
}

/** Rewrites one stored entry, if it is there. */
export function updateStored(store: MessageStore, sessionId: string, id: string, update: (m: ChatMessageRecord) => ChatMessageRecord): void {
  const list = store.readChatMessages(sessionId);
  const at = list.findIndex((m) => m.id === id);
  if (at < 0) return;
  list[at] = update(list[at]);
  store.writeChatMessages(sessionId, list);
}

export function removeStored(store: MessageStore, sessionId: string, id: string): void {
  store.writeChatMessages(
    sessionId,
    store.readChatMessages(sessionId).filter((m) => m.id !== id),
  );
}

/**
 * The thread record: created at the first send; "Last message" moves only when
 * a message is sent or a reply ends (`touched`), not when the thread is merely
 * closed or renamed.
 */
export function saveThreadRecord(
  store: Pick<ChatStore, "readChatThreads" | "saveChatThread">,
  documentPublicId: string,
  thread: Pick<ChatThreadRecord, "sessionId" | "title" | "directory">,
  touched: boolean,
  now: number,
): void {
  const existing = store.readChatThreads(documentPublicId).find((t) => t.sessionId === thread.sessionId);
  store.saveChatThread(documentPublicId, {
    ...thread,
    lastMessageTime: touched || !existing ? now : existing.lastMessageTime,
    createdAt: existing?.createdAt ?? now,
  });
}
