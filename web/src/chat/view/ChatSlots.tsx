import { type ComponentType, createContext, type ReactNode, useContext } from "react";
import type * as Y from "yjs";
import type { PrepareArgs } from "../../agentconnect/model";

interface ConnectAgentSlotProps {
  /** The thread has nothing to show yet (no message, no session). */
  empty: boolean;
  error: string | null;
  prepare: PrepareArgs;
  children: ReactNode;
}

/**
 * What other features draw inside the chat panel. The frame that composes the page
 * fills these in, so the chat's views never import another feature's views.
 */
export interface ChatSlots {
  /** Wraps the thread's content; may show the agent-connection card in its place. */
  ConnectAgentSlot: ComponentType<ConnectAgentSlotProps>;
  /** The composer's way to the agent connection. */
  ConnectAgentButton: ComponentType;
  /** Around the thread of a document, e.g. to hand its rows that document. */
  Thread: ComponentType<{ documentId: string; getYDoc: () => Y.Doc | null; children: ReactNode }>;
  /** Beside a tool call's row once the call has finished. */
  ToolRowEnd: ComponentType<{ toolUseId: string }> | null;
  /** Under a message the user sent. */
  AfterUserMessage: ComponentType<{ turnId: string }> | null;
}

// Unfilled, the panel is what it is without an agent to connect: the thread as it
// is and no connection button (outside the desktop shell the filled slots do the same).
const UNFILLED: ChatSlots = {
  ConnectAgentSlot: ({ children }) => <>{children}</>,
  ConnectAgentButton: () => null,
  Thread: ({ children }) => <>{children}</>,
  ToolRowEnd: null,
  AfterUserMessage: null,
};

const ChatSlotsContext = createContext<ChatSlots>(UNFILLED);

export function ChatSlotsProvider({ slots, children }: { slots: ChatSlots; children: ReactNode }) {
  return <ChatSlotsContext.Provider value={slots}>{children}</ChatSlotsContext.Provider>;
}

export function useChatSlots(): ChatSlots {
  return useContext(ChatSlotsContext);
}
