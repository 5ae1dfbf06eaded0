import { type ComponentType, createContext, type ReactNode, useContext } from "react";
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
}

// Unfilled, the panel is what it is without an agent to connect: the thread as it
// is and no connection button (outside the desktop shell the filled slots do the same).
const UNFILLED: ChatSlots = {
  ConnectAgentSlot: ({ children }) => <>{children}</>,
  ConnectAgentButton: () => null,
};

const ChatSlotsContext = createContext<ChatSlots>(UNFILLED);

export function ChatSlotsProvider({ slots, children }: { slots: ChatSlots; children: ReactNode }) {
  return <ChatSlotsContext.Provider value={slots}>{children}</ChatSlotsContext.Provider>;
}

export function useChatSlots(): ChatSlots {
  return useContext(ChatSlotsContext);
}
