import { useEffect } from "react";
import { createPortal } from "react-dom";
import { safeStringify } from "../model/jsonKinds";
import { toolDisplayName } from "../model/toolDisplay";
import type { ChatMessageRecord } from "../model/types";
import { CopyButton } from "./CopyButton";
import { JSONView } from "./JSONView";
import { ToolIcon } from "./ToolIcon";

export function ToolUseMessageDetailDialog({ message, isOpen, close }: { message: ChatMessageRecord; isOpen: boolean; close: () => void }) {
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") close();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [isOpen, close]);

  if (message.type !== "tool_use" || !isOpen) return null;
  const name = toolDisplayName(message.toolName ?? "");
  return createPortal(
    <div className="chat-dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <div className="chat-dialog" role="dialog" aria-modal="true" aria-label={name}>
        <div className="chat-dialog-title">
          <ToolIcon displayName={name} failed={false} />
          <strong>{name}</strong>
        </div>
        <div className="chat-dialog-section">
          <div className="chat-dialog-heading">
            <span>Input Parameters</span>
            <CopyButton label="Copy input parameters" text={() => safeStringify(message.toolInput ?? {}, 2)} />
          </div>
          <JSONView data={message.toolInput ?? {}} />
        </div>
        {message.toolError ? (
          <div className="chat-dialog-section chat-dialog-error">
            <div className="chat-dialog-heading">
              <span>Error</span>
            </div>
            <p>{message.toolError}</p>
          </div>
        ) : null}
        {message.toolResult !== undefined ? (
          <div className="chat-dialog-section">
            <div className="chat-dialog-heading">
              <span>Result</span>
              <CopyButton label="Copy result" text={() => safeStringify(message.toolResult, 2)} />
            </div>
            <JSONView data={message.toolResult} />
          </div>
        ) : null}
        <div className="chat-dialog-actions">
          <button type="button" className="chat-button" onClick={close}>
            Close
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
