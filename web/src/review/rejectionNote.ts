import type * as Y from "yjs";
import { changesMap, listChanges, RECORD_ORIGIN } from "./changes";

const MAX_QUOTE = 160;

function quote(blocks: Record<string, unknown>[]): string {
  const text = blocks.map(plainText).join(" / ").replace(/\s+/g, " ").trim();
  return JSON.stringify(text.length > MAX_QUOTE ? `${text.slice(0, MAX_QUOTE)}…` : text);
}

function plainText(node: unknown): string {
  if (!node || typeof node !== "object") return "";
  const n = node as { text?: unknown; content?: unknown };
  if (typeof n.text === "string") return n.text;
  return Array.isArray(n.content) ? n.content.map(plainText).join(" ") : "";
}

/**
 * A note for the agent's next turn on the changes of this chat session the
 * user rejected since the last note, or "" when there are none. Each
 * rejection is reported once: the records are marked as told.
 */
export function takeRejectionNote(ydoc: Y.Doc, chatSessionId: string): string {
  const rejected = listChanges(ydoc).filter((c) => c.chatSessionId === chatSessionId && c.status === "rejected" && !c.reported);
  if (rejected.length === 0) return "";
  const lines = rejected.map((c) => {
    if (c.after.length === 0) return `- ${c.tool}: removing ${quote(c.before)} was undone`;
    if (c.before.length === 0) return `- ${c.tool}: the added ${quote(c.after)} was removed`;
    return `- ${c.tool}: ${quote(c.after)} was changed back to ${quote(c.before)}`;
  });
  const map = changesMap(ydoc);
  ydoc.transact(() => rejected.forEach((c) => map.set(c.id, { ...c, reported: true })), RECORD_ORIGIN);
  return `[The user reviewed your earlier edits and rejected these; do not make them again unless asked:\n${lines.join("\n")}]\n\n`;
}
