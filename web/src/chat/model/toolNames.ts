// The agent knows our document tools under the name of the tool server the
// sidecar registers them with.
import { DOCUMENT_TOOL_PREFIX } from "../../agent/toolNames";

export { DOCUMENT_TOOL_PREFIX };

/** The tool's bare name: the first occurrence of the prefix removed; other names unchanged. */
export function bareToolName(toolName: string): string {
  const at = toolName.indexOf(DOCUMENT_TOOL_PREFIX);
  return at < 0 ? toolName : toolName.slice(0, at) + toolName.slice(at + DOCUMENT_TOOL_PREFIX.length);
}

export function isDocumentToolName(toolName: string): boolean {
  return toolName.includes(DOCUMENT_TOOL_PREFIX);
}
