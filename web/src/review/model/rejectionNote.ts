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
 * user rejected since the last note ("" when there are none). Each rejection
 * is reported once: `markTold` marks the records, to be called only once the
 * message carrying the note has gone, so a failed send loses no rejection.
 */
export function rejectionNote(ydoc: Y.Doc, chatSessionId: string): { text: string; markTold(): void } {
  const rejected = listChanges(ydoc).filter((c) => c.chatSessionId === chatSessionId && c.status === "rejected" && !c.reported);
  if (rejected.length === 0) return { text: "", markTold: () => {} };
  const lines = rejected.map((c) => {
    if (c.after.length === 0) return `- ${c.tool}: removing ${quote(c.before)} was undone`;
    if (c.before.length === 0) return `- ${c.tool}: the added ${quote(c.after)} was removed`;
    return `- ${c.tool}: ${quote(c.after)} was changed back to ${quote(c.before)}`;
  });
  const markTold = () => {
    const map = changesMap(ydoc);
    ydoc.transact(() => {
      for (const c of rejected) {
        const current = map.get(c.id);
        if (current) map.set(c.id, { ...current, reported: true });
      }
    }, RECORD_ORIGIN);
  };
  return {
    text: `[The user reviewed your earlier edits and rejected these; do not make them again unless asked:\n${lines.join("\n")}]\n\n`,
    markTold,
  };
}

/** The note, marked as told at once. */
export function takeRejectionNote(ydoc: Y.Doc, chatSessionId: string): string {
  const note = rejectionNote(ydoc, chatSessionId);
  note.markTold();
  return note.text;
}
