import { bareToolName, isDocumentToolName } from "./toolNames";

/**
 * Our document tools show by their bare name ("insert_line"), another tool server's
 * as server__tool; the agent's own tools such as "Bash" stay as they are.
 */
export function toolDisplayName(toolName: string): string {
  return isDocumentToolName(toolName) ? bareToolName(toolName) : toolName.replace(/^mcp__/, "");
}

const SUMMARY_FIELD: Record<string, string | undefined> = {
  insert_line: "markup",
  replace_line: "markup",
  add_comment: "content",
  change_emoji: "emoji",
  webfetch: "url",
  web_fetch: "url",
  websearch: "query",
  web_search: "query",
  glob: "pattern",
  grep: "pattern",
  bash: "command",
  read: "file_path",
};

/**
 * One line naming what a tool call works on. The agent's input is untrusted JSON of
 * any shape, so anything that is not an object with a text field gives "".
 */
export function toolInputSummary(displayName: string, input: unknown): string {
  const field = SUMMARY_FIELD[displayName.toLowerCase()];
  if (!field || input === null || typeof input !== "object" || Array.isArray(input)) return "";
  const value = (input as Record<string, unknown>)[field];
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

export type ToolIconKind =
  "read_document" | "edit_line" | "comment" | "emoji" | "delete_line" | "web_search" | "terminal" | "search_files" | "read_file" | "tool";

export function toolIconKind(displayName: string): ToolIconKind {
  switch (displayName.toLowerCase()) {
    case "read_document":
      return "read_document";
    case "insert_line":
    case "replace_line":
      return "edit_line";
    case "add_comment":
      return "comment";
    case "change_emoji":
      return "emoji";
    case "delete_line":
      return "delete_line";
    case "websearch":
    case "web_search":
      return "web_search";
    case "bash":
      return "terminal";
    case "grep":
    case "glob":
      return "search_files";
    case "read":
      return "read_file";
    default:
      return "tool";
  }
}
