import { addComment } from "./ops/addComment";
import { changeEmoji } from "./ops/changeEmoji";
import type { OperationContext } from "./ops/context";
import { deleteLine } from "./ops/deleteLine";
import { insertLine } from "./ops/insertLine";
import { readDocument } from "./ops/readDocument";
import { replaceLine } from "./ops/replaceLine";
import { errorText, fail, type ToolResult } from "./result";
import type { DocumentToolName } from "./toolNames";

/** One agent document operation: tool input in, result envelope out. */
type DocumentOperation = (ctx: OperationContext, input: Record<string, unknown>) => ToolResult | Promise<ToolResult>;

const operations = new Map<DocumentToolName, DocumentOperation>([
  ["read_document", readDocument],
  ["insert_line", insertLine],
  ["delete_line", deleteLine],
  ["replace_line", replaceLine],
  ["add_comment", addComment],
  ["change_emoji", changeEmoji],
]);

/** Adds an operation under its bare tool name (e.g. one that lives in its own module). */
export function registerDocumentOperation(name: DocumentToolName, operation: DocumentOperation): void {
  operations.set(name, operation);
}

export function documentOperationNames(): DocumentToolName[] {
  return [...operations.keys()];
}

/**
 * Runs a registered operation the way an executor must: whatever it throws
 * (a rendering failure in read_document) becomes an error result with its text.
 * Returns null when no operation has that name.
 */
export async function runDocumentOperation(name: string, ctx: OperationContext, input: Record<string, unknown>): Promise<ToolResult | null> {
  const op = operations.get(name as DocumentToolName);
  if (!op) return null;
  try {
    return await op(ctx, input ?? {});
  } catch (e) {
    return fail(errorText(e));
  }
}
