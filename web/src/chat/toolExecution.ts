// Registers upload_image with the other document operations: whoever runs
// tools through here can answer every tool the agent is offered.
import "../agent/upload-image-default";
import { fail, runDocumentOperation, type OperationContext, type ToolResult } from "../agent";
import { bareToolName } from "./toolNames";

/** The operations that change the document's content. */
export const EDITING_TOOLS = new Set(["insert_line", "delete_line", "replace_line", "add_comment"]);

/**
 * Runs one document tool request: the prefix is stripped, the operation runs,
 * and anything it throws becomes an error result. Never throws.
 */
export async function executeDocumentTool(
  toolName: string,
  input: Record<string, unknown>,
  ctx: OperationContext,
): Promise<ToolResult> {
  const name = bareToolName(toolName);
  return (await runDocumentOperation(name, ctx, input)) ?? fail(`Unknown tool: ${name}`);
}
