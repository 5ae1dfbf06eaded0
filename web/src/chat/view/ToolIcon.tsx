import { toolIconKind, type ToolIconKind } from "../model/toolDisplay";
import { Icon, type IconName } from "./Icon";

const ICONS: Record<ToolIconKind, IconName> = {
  read_document: "eye",
  edit_line: "pencil",
  comment: "message",
  emoji: "smile",
  delete_line: "eraser",
  web_search: "globe",
  terminal: "terminal",
  search_files: "search",
  read_file: "fileText",
  tool: "wrench",
};

export function ToolIcon({ displayName, failed }: { displayName: string; failed: boolean }) {
  const kind = toolIconKind(displayName);
  return (
    <span className={`chat-tool-icon ${failed ? "chat-tool-icon-failed" : ""}`} data-icon={kind}>
      <Icon name={ICONS[kind]} size={14} />
    </span>
  );
}
