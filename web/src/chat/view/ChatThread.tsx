import "./chat.css";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { chatStore } from "../model/chatStore";
import { chooseDirectory } from "../model/directory";
import { ChatInput } from "./ChatInput";
import { ChatMessage } from "./ChatMessage";
import { useChatSlots } from "./ChatSlots";
import { Icon } from "./Icon";
import { type ChatThreadInputs, useChatThread } from "./useChatThread";

// A long thread first draws its latest messages, a little more than a screenful of the
// panel (each drawn message costs its Markdown and layout on opening); older ones are
// added as the user scrolls up.
const FIRST_WINDOW = 24;
const MORE_WINDOW = 100;

type ChatThreadProps = Omit<ChatThreadInputs, "store"> & { store?: ChatThreadInputs["store"] };

export function ChatThread(props: ChatThreadProps) {
  const t = useChatThread({ ...props, store: props.store ?? chatStore });
  const { ConnectAgentSlot, Thread: Scope } = useChatSlots();
  const list = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const stick = useRef(true);
  const [shown, setShown] = useState(FIRST_WINDOW);
  const seen = useRef(0);
  const grownFrom = useRef<number | null>(null);

  // Messages that arrive while the thread is open are always drawn; the
  // history replacing what the controller held in memory is not an arrival.
  useEffect(() => {
    if (t.historyLoading) return;
    const added = t.messages.length - seen.current;
    if (seen.current > 0 && added > 0) setShown((n) => n + added);
    seen.current = t.messages.length;
  }, [t.messages.length, t.historyLoading]);

  // Older messages drawn above keep the reader's place.
  useLayoutEffect(() => {
    const el = list.current;
    if (el && grownFrom.current !== null) el.scrollTop += el.scrollHeight - grownFrom.current;
    grownFrom.current = null;
  }, [shown]);

  useEffect(() => {
    if (stick.current) end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [t.messages, t.streamingContent]);

  const pickDirectory = async () => {
    const picked = await chooseDirectory();
    if (picked) t.setDirectory(picked);
  };

  const empty = t.messages.length === 0 && !t.loading && !t.streamingContent;
  return (
    <Scope documentId={props.documentPublicId} getYDoc={props.getYDoc}>
      <div className="chat-root chat-thread">
        <div className="chat-thread-header">
          <div className="chat-thread-heading">
            <span className="chat-thread-title">{t.title || "New conversation"}</span>
            {t.directory ? (
              <span className="chat-thread-directory" title={t.directory}>
                <bdi>{t.directory}</bdi>
              </span>
            ) : null}
          </div>
          {t.sessionId ? (
            <button type="button" className="chat-icon-button" title="Delete conversation" aria-label="Delete conversation" onClick={() => void t.remove()}>
              <Icon name="trash" size={15} />
            </button>
          ) : null}
          <button type="button" className="chat-icon-button" title="Close" aria-label="Close" onClick={t.exit}>
            <Icon name="close" size={15} />
          </button>
        </div>
        <div
          className="chat-thread-messages"
          ref={list}
          onScroll={(e) => {
            const el = e.currentTarget;
            stick.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 10;
            if (el.scrollTop < 200 && shown < t.messages.length && grownFrom.current === null) {
              grownFrom.current = el.scrollHeight;
              setShown((n) => n + MORE_WINDOW);
            }
          }}
        >
          <ConnectAgentSlot
            empty={empty && !t.historyLoading && !t.sessionId}
            error={t.error}
            prepare={{ documentTitle: props.documentTitle, userProvidedDirectory: t.directory, model: t.model, permissionMode: t.permissionMode }}
          >
            {t.historyLoading ? null : empty ? (
              t.directory ? (
                <div className="chat-empty">
                  <div className="chat-empty-directory">
                    <Icon name="folder" size={16} />
                    <span>{t.directory}</span>
                  </div>
                  <button type="button" className="chat-link-button" onClick={pickDirectory}>
                    Change directory
                  </button>
                </div>
              ) : (
                <div className="chat-empty">
                  <button type="button" className="chat-button" onClick={pickDirectory}>
                    <Icon name="folder" size={14} /> Select Directory
                  </button>
                  <p>Select a directory to allow Tessel's Agent to read your directory.</p>
                </div>
              )
            ) : (
              <>
                {(t.messages.length > shown ? t.messages.slice(t.messages.length - shown) : t.messages).map((m) => (
                  <ChatMessage
                    key={m.id}
                    message={m}
                    isPending={m.type === "tool_use" && t.pendingToolIds.has(m.id)}
                    onRetry={m.failed && !t.loading ? t.retry : undefined}
                  />
                ))}
                {t.streamingContent ? <ChatMessage content={t.streamingContent} isStreaming /> : null}
                {t.loading ? (
                  <div className="chat-working" role="status">
                    <span className="chat-spinner" />
                    <span>{t.elapsed.toFixed(1)}s</span>
                  </div>
                ) : null}
              </>
            )}
          </ConnectAgentSlot>
          <div ref={end} />
        </div>
        {t.error ? (
          <div className="chat-error-strip" role="alert">
            <span>{t.error}</span>
          </div>
        ) : null}
        <ChatInput
          initialText={t.draft}
          onSubmit={(text, attachments) => void t.send(text, attachments)}
          onCancel={t.cancel}
          isLoading={t.loading}
          selectedModel={t.model}
          onModelChange={t.setModel}
          directory={t.directory}
          onDirectoryChange={t.setDirectory}
          chatHasStarted={t.messages.length > 0}
          permissionMode={t.permissionMode}
          onPermissionModeChange={t.setPermissionMode}
        />
      </div>
    </Scope>
  );
}
