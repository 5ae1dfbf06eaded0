import "./chat.css";
import { memo, useCallback, useMemo, useState } from "react";
import { messageAttachmentItems } from "../model/attachments";
import { downloadAttachment } from "../model/download";
import type { ChatMessageRecord } from "../model/types";
import { AttachmentPreview } from "./AttachmentPreview";
import { MarkdownContent } from "./MarkdownContent";
import { ToolUseMessageDetailDialog } from "./ToolUseMessageDetailDialog";
import { ToolUseRow } from "./ToolUseRow";
import { useChatSlots } from "./ChatSlots";

export const ChatMessage = memo(function ChatMessage({
  message,
  content,
  isStreaming = false,
  isPending = false,
  onRetry,
}: {
  message?: ChatMessageRecord;
  content?: string;
  isStreaming?: boolean;
  isPending?: boolean;
  /** Offered on a user message that did not reach the agent. */
  onRetry?: () => void;
}) {
  const [detailOpen, setDetailOpen] = useState(false);
  const close = useCallback(() => setDetailOpen(false), []);
  const attachments = useMemo(() => (message ? messageAttachmentItems(message) : []), [message]);
  const { ToolRowEnd, AfterUserMessage } = useChatSlots();

  if (message?.type === "tool_use") {
    return (
      <div className="chat-row chat-row-tool">
        <ToolUseRow
          toolName={message.toolName ?? ""}
          toolError={message.toolError}
          toolInput={message.toolInput}
          isPending={isPending}
          onClick={() => setDetailOpen(true)}
        />
        {isPending || !ToolRowEnd ? null : <ToolRowEnd toolUseId={message.id} />}
        <ToolUseMessageDetailDialog message={message} isOpen={detailOpen} close={close} />
      </div>
    );
  }

  const assistant = message?.role === "assistant" || isStreaming;
  const text = message && "content" in message ? (message.content ?? "") : (content ?? "");
  const notice = message?.cancelled && text === "Request cancelled";
  const row = (
    <div className={`chat-row ${assistant ? "chat-row-assistant" : "chat-row-user"}`}>
      <div className={assistant ? "chat-bubble-assistant" : "chat-bubble-user"}>
        {attachments.length > 0 ? <AttachmentPreview files={attachments} onDownload={(item) => void downloadAttachment(item)} /> : null}
        {notice ? (
          <p className="chat-cancelled-notice">Request cancelled</p>
        ) : assistant ? (
          <MarkdownContent text={text} />
        ) : (
          <p className="chat-user-text">{text}</p>
        )}
        {message?.elapsedTime !== undefined ? <p className="chat-elapsed">{message.elapsedTime.toFixed(1)}s</p> : null}
        {message?.cancelled && !notice ? <p className="chat-cancelled">Cancelled</p> : null}
        {message?.failed ? (
          <p className="chat-not-sent">
            Not sent
            {onRetry ? (
              <button type="button" className="chat-link-button" onClick={onRetry}>
                Retry
              </button>
            ) : null}
          </p>
        ) : null}
      </div>
    </div>
  );
  return message && !assistant && AfterUserMessage ? (
    <>
      {row}
      <AfterUserMessage turnId={message.id} />
    </>
  ) : (
    row
  );
});
