import { DOCUMENT_TOOL_PREFIX, isDocumentTool } from "./tool-names";

export type PermissionMode = "plan" | "write" | "all";
export type Decision = { behavior: "allow" } | { behavior: "deny"; message: string };

/** The interface's default; an unknown or missing mode is treated the same way it is shown there. */
export function normalizeMode(mode: string | null | undefined): PermissionMode {
  return mode === "plan" || mode === "all" ? mode : "write";
}

const READ_TOOLS = new Set(["Read", "Grep", "Glob", `${DOCUMENT_TOOL_PREFIX}read_document`]);

// The CLI's own modes are no use here: its plan mode does not stop in-process tools and its bypass mode
// refuses to run as root. The CLI runs in its default mode and every tool it asks about is decided here.
export function decide(mode: PermissionMode, toolName: string): Decision {
  if (mode === "all") return { behavior: "allow" };
  if (READ_TOOLS.has(toolName)) return { behavior: "allow" };
  if (mode === "write" && isDocumentTool(toolName)) return { behavior: "allow" };
  const message =
    mode === "plan"
      ? `${toolName} is not allowed in Plan mode, which is read-only. Tell the user what you would change, or ask them to switch to Write or All Tools mode.`
      : `${toolName} is not allowed in Write mode, which may change only the open document. Use the document tools, or ask the user to switch to All Tools mode.`;
  return { behavior: "deny", message };
}
