// The document tools the agent is offered, and the name of the tool server that
// offers them, whose prefix the agent puts before each tool's name. The sidecar,
// bundled on its own, keeps a copy that its tests hold equal to this one.
export const DOCUMENT_SERVER = "tessel-document";
export const DOCUMENT_TOOL_PREFIX = `mcp__${DOCUMENT_SERVER}__`;

export const DOCUMENT_TOOLS = ["read_document", "insert_line", "delete_line", "replace_line", "add_comment", "upload_image", "change_emoji"] as const;
export type DocumentToolName = (typeof DOCUMENT_TOOLS)[number];
