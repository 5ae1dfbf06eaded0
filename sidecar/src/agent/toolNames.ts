// A copy of the interface's list of document tools (web/src/agent/toolNames.ts): the sidecar
// is bundled on its own, and test/toolNames.test.ts holds the two equal.
export const DOCUMENT_SERVER = "tessel-document";
export const DOCUMENT_TOOL_PREFIX = `mcp__${DOCUMENT_SERVER}__`;

export const DOCUMENT_TOOLS = ["read_document", "insert_line", "delete_line", "replace_line", "add_comment", "upload_image", "change_emoji"] as const;
export type DocumentToolName = (typeof DOCUMENT_TOOLS)[number];

/** The agent's own tools offered to it. Write/Edit stay out: the document is changed only through our tools. */
export const BUILTIN_TOOLS = ["Read", "Grep", "Glob", "Bash", "WebFetch", "WebSearch"];

export function isDocumentTool(name: string): boolean {
  return name.startsWith(DOCUMENT_TOOL_PREFIX) && (DOCUMENT_TOOLS as readonly string[]).includes(name.slice(DOCUMENT_TOOL_PREFIX.length));
}
