import { createContext, type ReactNode, type RefObject, useCallback, useContext, useMemo, useRef, useState } from "react";
import type { ChatMessageRecord } from "./types";
import { upsertInto } from "./upsertMessage";

export interface ChatMessagesValue {
  messages: ChatMessageRecord[];
  streamingContent: string;
  /** Always the latest streamed text, readable right after a change. */
  streamingContentRef: RefObject<string>;
  upsertMessage(message: ChatMessageRecord): void;
  clearMessages(): void;
  setMessages(messages: ChatMessageRecord[]): void;
  setStreamingContent(next: string | ((previous: string) => string)): void;
}

const ChatMessagesContext = createContext<ChatMessagesValue | null>(null);

/** The message list of the thread on screen; one per thread view. */
export function ChatMessagesProvider({ children }: { children: ReactNode }) {
  const [messages, setMessagesState] = useState<ChatMessageRecord[]>([]);
  const [streamingContent, setStreamingState] = useState("");
  const streamingContentRef = useRef("");
  // The list as of the last change, so several upserts in one event handler
  // each see the previous one's result (and flush the streamed text once).
  const messagesRef = useRef<ChatMessageRecord[]>([]);

  const setStreamingContent = useCallback((next: string | ((previous: string) => string)) => {
    const value = typeof next === "function" ? next(streamingContentRef.current) : next;
    streamingContentRef.current = value;
    setStreamingState(value);
  }, []);

  const setMessages = useCallback((list: ChatMessageRecord[]) => {
    messagesRef.current = list;
    setMessagesState(list);
  }, []);

  const upsertMessage = useCallback(
    (message: ChatMessageRecord) => {
      const result = upsertInto(messagesRef.current, message, streamingContentRef.current);
      setMessages(result.messages);
      if (result.streaming !== streamingContentRef.current) setStreamingContent(result.streaming);
    },
    [setMessages, setStreamingContent],
  );

  const clearMessages = useCallback(() => setMessages([]), [setMessages]);

  const value = useMemo<ChatMessagesValue>(
    () => ({
      messages,
      streamingContent,
      streamingContentRef,
      upsertMessage,
      clearMessages,
      setMessages,
      setStreamingContent,
    }),
    [messages, streamingContent, upsertMessage, clearMessages, setMessages, setStreamingContent],
  );
  return <ChatMessagesContext.Provider value={value}>{children}</ChatMessagesContext.Provider>;
}

export function useChatMessages(): ChatMessagesValue {
  const value = useContext(ChatMessagesContext);
  if (!value) throw new Error("useChatMessages must be used within ChatMessagesProvider");
  return value;
}
