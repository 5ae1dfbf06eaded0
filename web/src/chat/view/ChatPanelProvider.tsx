import { createContext, type ReactNode, useCallback, useContext, useMemo, useRef, useState } from "react";
import { readChatPanelExpanded, writeChatPanelExpanded } from "../model/chatStore";
import { clampPanelWidth, readPanelWidth, writePanelWidth } from "../model/panelWidth";

interface ChatPanelValue {
  isChatPanelExpanded: boolean;
  toggleChatPanel: () => void;
  setChatPanelExpanded: (expanded: boolean) => void;
  chatPanelWidth: number;
  setChatPanelWidth: (width: number) => void;
}

const ChatPanelContext = createContext<ChatPanelValue | null>(null);

type ChatPanelActions = Pick<ChatPanelValue, "toggleChatPanel" | "setChatPanelExpanded" | "setChatPanelWidth">;
// The setters never change, so the page frame can hold them without re-rendering on every width step of a drag.
const ChatPanelActionsContext = createContext<ChatPanelActions | null>(null);

/** Whether the document's chat panel is open (per document) and how wide it is (for every document). */
export function ChatPanelProvider({ documentPublicId, children }: { documentPublicId: string; children: ReactNode }) {
  const [expanded, setExpanded] = useState(() => readChatPanelExpanded(documentPublicId));
  const [width, setWidth] = useState(() => readPanelWidth());

  const expandedRef = useRef(expanded);

  // Stored at once: the header closes the panel right before it leaves for a new document.
  const setChatPanelExpanded = useCallback(
    (next: boolean) => {
      expandedRef.current = next;
      writeChatPanelExpanded(documentPublicId, next);
      setExpanded(next);
    },
    [documentPublicId],
  );
  const toggleChatPanel = useCallback(() => setChatPanelExpanded(!expandedRef.current), [setChatPanelExpanded]);
  const setChatPanelWidth = useCallback((w: number) => {
    const clamped = clampPanelWidth(w);
    setWidth(clamped);
    writePanelWidth(clamped);
  }, []);

  const value = useMemo<ChatPanelValue>(
    () => ({ isChatPanelExpanded: expanded, toggleChatPanel, setChatPanelExpanded, chatPanelWidth: width, setChatPanelWidth }),
    [expanded, toggleChatPanel, setChatPanelExpanded, width, setChatPanelWidth],
  );
  const actions = useMemo<ChatPanelActions>(
    () => ({ toggleChatPanel, setChatPanelExpanded, setChatPanelWidth }),
    [toggleChatPanel, setChatPanelExpanded, setChatPanelWidth],
  );
  return (
    <ChatPanelActionsContext.Provider value={actions}>
      <ChatPanelContext.Provider value={value}>{children}</ChatPanelContext.Provider>
    </ChatPanelActionsContext.Provider>
  );
}

export function useChatPanel(): ChatPanelValue {
  const value = useContext(ChatPanelContext);
  if (!value) throw new Error("useChatPanel must be used within ChatPanelProvider");
  return value;
}

export function useChatPanelActions(): ChatPanelActions {
  const value = useContext(ChatPanelActionsContext);
  if (!value) throw new Error("useChatPanelActions must be used within ChatPanelProvider");
  return value;
}
