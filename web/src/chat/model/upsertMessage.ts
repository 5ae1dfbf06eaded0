import { newMessageId } from "./messageIds";
import type { ChatMessageRecord } from "./types";

/**
 * The merge rule of the thread on screen: an existing id is replaced in place;
 * a new tool entry first turns the streamed text into its own message, so the
 * text shows above the tool call. Returns the new list and streamed text.
 */
export function upsertInto(
  messages: ChatMessageRecord[],
  message: ChatMessageRecord,
  streaming: string,
  now?: number,
): { messages: ChatMessageRecord[]; streaming: string } {
  const at = messages.findIndex((m) => m.id === message.id);
  if (at >= 0) {
    const next = messages.slice();
    next[at] = message;
    return { messages: next, streaming };
  }
  if (message.type === "tool_use" && streaming !== "") {
    const text: ChatMessageRecord = { id: newMessageId("msg-", now), role: "assistant", content: streaming };
    return { messages: [...messages, text, message], streaming: "" };
  }
  return { messages: [...messages, message], streaming };
}
