import { createContext, type ComponentType, type ReactNode } from "react";
import type * as Y from "yjs";

/**
 * Places in the chat where other features draw, filled in by the app's frame so the
 * chat never imports their views. Each place is empty by default.
 */
export interface ChatSlots {
  /** Around the thread of a document, e.g. to hand its rows that document. */
  Thread: ComponentType<{ documentId: string; getYDoc: () => Y.Doc | null; children: ReactNode }>;
  /** Beside a tool call's row once the call has finished. */
  ToolRowEnd: ComponentType<{ toolUseId: string }> | null;
  /** Under a message the user sent. */
  AfterUserMessage: ComponentType<{ turnId: string }> | null;
}

function NoScope({ children }: { children: ReactNode }) {
  return children;
}

export const ChatSlotsContext = createContext<ChatSlots>({ Thread: NoScope, ToolRowEnd: null, AfterUserMessage: null });
