// Registers upload_image with the other document operations: whoever runs
// tools through here can answer every tool the agent is offered.
import "../../agent/uploadImageDefault";
import { fail, runDocumentOperation, type OperationContext, type ToolResult } from "../../agent";
import { currentTurn, REVIEWED_TOOLS, runRecorded } from "../../review/model";
import { type ChatStore, chatStore } from "./chatStore";
import { bareToolName } from "./toolNames";

/** The operations that change the document's content. */
export const EDITING_TOOLS = new Set(["insert_line", "delete_line", "replace_line", "add_comment"]);

/**
 * Runs one document tool request: the prefix is stripped, the operation runs,
 * and anything it throws becomes an error result. Never throws. With the chat
 * session's id, a call that changes the text is recorded for review.
 */
export async function executeDocumentTool(
  toolName: string,
  input: Record<string, unknown>,
  ctx: OperationContext,
  review?: { chatSessionId: string; toolUseId?: string },
  store: Pick<ChatStore, "readChatMessages"> = chatStore,
): Promise<ToolResult> {
  const name = bareToolName(toolName);
  const run = async () => (await runDocumentOperation(name, ctx, input)) ?? fail(`Unknown tool: ${name}`);
  if (!review || !REVIEWED_TOOLS.has(name)) return run();
  const { chatSessionId } = review;
  const turnId = currentTurn(chatSessionId, () => store.readChatMessages(chatSessionId).findLast((m) => m.role === "user")?.id);
  const provenance = { ...review, turnId, tool: name };
  return (await runRecorded(ctx, provenance, run)).result;
}
