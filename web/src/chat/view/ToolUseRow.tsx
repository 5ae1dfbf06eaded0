import { toolDisplayName, toolInputSummary } from "../model/toolDisplay";
import { ToolIcon } from "./ToolIcon";

export function ToolUseRow({
  toolName,
  toolError,
  toolInput,
  onClick,
  isPending = false,
}: {
  toolName: string;
  toolError?: string;
  toolInput?: unknown;
  onClick?: () => void;
  isPending?: boolean;
}) {
  const name = toolDisplayName(toolName);
  const summary = toolError ? "" : toolInputSummary(name, toolInput);
  const body = (
    <>
      {isPending ? <span className="chat-spinner" role="status" aria-label="Running" /> : <ToolIcon displayName={name} failed={!!toolError} />}
      <span className={`chat-tool-name ${toolError ? "chat-tool-failed" : ""}`}>{name}</span>
      {summary ? <code className="chat-tool-summary">{summary}</code> : null}
      {toolError ? <span className="chat-tool-error">{toolError}</span> : null}
    </>
  );
  return onClick ? (
    <button type="button" className="chat-tool-row" onClick={onClick}>
      {body}
    </button>
  ) : (
    <div className="chat-tool-row">{body}</div>
  );
}
