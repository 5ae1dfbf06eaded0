import "./chat.css";
import { useCallback, useEffect, useState } from "react";
import type * as Y from "yjs";
import type { EditorViewLike } from "../../agent";
import { useBackgroundToolExecutor } from "./BackgroundToolExecutor";
import { chatStore, type ChatStore } from "../model/chatStore";
import { useChatHub } from "./ChatHubProvider";
import { nextFrame } from "../model/nextFrame";
import type { ChatThreadRecord } from "../model/types";
import { ChatThread } from "./ChatThread";
import { ChatThreadsList } from "./ChatThreadsList";

interface ChatPanelProps {
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string;
  userPublicID: string;
  getDocumentView: () => EditorViewLike | null;
  getYDoc: () => Y.Doc | null;
  onEmojiChange: (emoji: string) => void | Promise<void>;
  store?: ChatStore;
}

/** The document's thread list, or one conversation. */
export function ChatPanel({ store = chatStore, ...props }: ChatPanelProps) {
  const hub = useChatHub();
  const background = useBackgroundToolExecutor();
  const [ready, setReady] = useState(false);
  const [view, setView] = useState<"conversation" | "list">("list");
  const [threads, setThreads] = useState<ChatThreadRecord[]>([]);
  const [selected, setSelected] = useState<ChatThreadRecord | null>(null);
  const [counter, setCounter] = useState(0);
  const { documentPublicId } = props;

  useEffect(() => {
    setReady(false);
    return nextFrame(() => {
      const list = store.readChatThreads(documentPublicId);
      const last = store.readLastChatSession(documentPublicId);
      const found = last === null ? null : (list.find((t) => t.sessionId === last) ?? null);
      setThreads(list);
      setSelected(found);
      setView(found || list.length === 0 ? "conversation" : "list");
      setReady(true);
    });
  }, [documentPublicId, store]);

  const backToList = useCallback(() => {
    setSelected(null);
    setThreads(store.readChatThreads(documentPublicId));
    setView("list");
  }, [documentPublicId, store]);

  const deleteThread = useCallback(
    (t: ChatThreadRecord) => {
      store.deleteChatThread(documentPublicId, t.sessionId);
      // A deleted conversation does not go on in the background either.
      background.unregisterBackgroundSession(t.sessionId);
      hub.stopSession(t.sessionId).catch(() => {});
      setThreads(store.readChatThreads(documentPublicId));
    },
    [background, documentPublicId, hub, store],
  );

  if (!ready) return <div className="chat-panel-placeholder" />;
  if (view === "list") {
    return (
      <ChatThreadsList
        threads={threads}
        onSelectThread={(t) => {
          setSelected(t);
          setView("conversation");
        }}
        onDeleteThread={deleteThread}
        onNewChat={() => {
          setSelected(null);
          setCounter((c) => c + 1);
          setView("conversation");
        }}
      />
    );
  }
  const key = selected ? selected.sessionId : `new-${counter}`;
  return <ChatThread key={key} {...props} store={store} initialThread={selected} onExit={backToList} onDelete={backToList} />;
}
