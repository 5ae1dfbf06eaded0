import { createContext, type ReactNode, useContext, useEffect, useMemo, useState } from "react";
import type * as Y from "yjs";
import { type AgentChange, changesMap, listChanges, reviewUndoFor } from "../model";

interface ChatReviewTarget {
  documentId: string;
  getYDoc: () => Y.Doc | null;
}

/** The document whose agent changes the chat's rows decide on. */
export const ChatReviewContext = createContext<ChatReviewTarget | null>(null);

/** Hands a chat thread's review rows the thread's document. */
export function ChatReviewScope({ documentId, getYDoc, children }: ChatReviewTarget & { children: ReactNode }) {
  const target = useMemo(() => ({ documentId, getYDoc }), [documentId, getYDoc]);
  return <ChatReviewContext.Provider value={target}>{children}</ChatReviewContext.Provider>;
}

/** The records of the chat's document, kept current; empty without a document. */
export function useAgentChanges(): { ydoc: Y.Doc | null; changes: AgentChange[]; documentId: string | null } {
  const target = useContext(ChatReviewContext);
  const ydoc = target?.getYDoc() ?? null;
  const [changes, setChanges] = useState<AgentChange[]>(() => (ydoc ? listChanges(ydoc) : []));
  useEffect(() => {
    if (!ydoc) return;
    const map = changesMap(ydoc);
    const update = () => setChanges(listChanges(ydoc));
    update();
    map.observe(update);
    reviewUndoFor(ydoc);
    return () => map.unobserve(update);
  }, [ydoc]);
  return { ydoc, changes, documentId: target?.documentId ?? null };
}
