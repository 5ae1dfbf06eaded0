import type { ChatThreadRecord } from "../model/types";
import { formatTimeAgo } from "../../util/formatTimeAgo";
import { Icon } from "./Icon";

export function ChatThreadsList({
  threads,
  onSelectThread,
  onDeleteThread,
  onNewChat,
}: {
  threads: ChatThreadRecord[];
  onSelectThread: (thread: ChatThreadRecord) => void;
  onDeleteThread: (thread: ChatThreadRecord) => void;
  onNewChat: () => void;
}) {
  return (
    <div className="chat-root chat-threads">
      <div className="chat-threads-header">
        <span className="chat-threads-title">LLM Chats</span>
        <button type="button" className="chat-button chat-new-button" onClick={onNewChat}>
          <Icon name="plus" size={14} />
          New Chat
        </button>
      </div>
      {threads.length === 0 ? (
        <div className="chat-threads-empty">
          <p>No conversations yet</p>
          <p className="chat-threads-hint">Start a new chat to begin</p>
        </div>
      ) : (
        <ul className="chat-threads-list">
          {threads.map((t) => (
            <li key={t.sessionId} className="chat-thread-item" onClick={() => onSelectThread(t)}>
              {/* The row opens on a press anywhere; this button is its way in for the keyboard (its click reaches the row). */}
              <button type="button" className="chat-thread-item-main">
                <span className="chat-thread-item-title">{t.title || "New conversation"}</span>
                {t.directory ? (
                  <span className="chat-thread-item-directory" title={t.directory}>
                    <bdi>{t.directory}</bdi>
                  </span>
                ) : null}
              </button>
              <div className="chat-thread-item-time">
                <span>Last message</span>
                <span>{formatTimeAgo(t.lastMessageTime)}</span>
              </div>
              <button
                type="button"
                className="chat-icon-button chat-thread-item-delete"
                title="Delete conversation"
                aria-label="Delete conversation"
                onClick={(e) => {
                  e.stopPropagation();
                  onDeleteThread(t);
                }}
              >
                <Icon name="trash" size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
