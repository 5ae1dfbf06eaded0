import type { ChatEvent } from "./types";

type ToolRequest = Extract<ChatEvent, { type: "toolRequest" }>;

/**
 * The reply still running in a session's buffered events: the events after the
 * last end of a reply (a done chunk or an error). Its text is what streamed since
 * the last tool call (earlier text is already stored), its tool calls not yet
 * followed by text are still at work, and its tool requests are those the agent
 * may still be waiting on. Null when no reply is running.
 */
export function replyInProgress(events: ChatEvent[]): { text: string; pendingToolIds: string[]; toolRequests: ToolRequest[] } | null {
  let start = 0;
  events.forEach((e, i) => {
    if ((e.type === "streamChunk" && e.done) || e.type === "error") start = i + 1;
  });
  let text = "";
  let pending: string[] = [];
  const toolRequests: ToolRequest[] = [];
  let running = false;
  for (const e of events.slice(start)) {
    if (e.type === "streamChunk") {
      running = true;
      if (e.chunk) {
        text += e.chunk;
        pending = [];
      }
    } else if (e.type === "toolRequest" || e.type === "toolUse") {
      running = true;
      text = "";
      pending.push(e.requestId);
      if (e.type === "toolRequest") toolRequests.push(e);
    }
  }
  return running ? { text, pendingToolIds: pending, toolRequests } : null;
}
