import type { OperationContext, ToolResult } from "../../agent";
import { docOf } from "../../agent/ops/context";
import { type AgentChange, type ChangeProvenance, recordAgentChange } from "./changes";

/** Tools whose changes are recorded for review (comments have their own threads to resolve). */
export const REVIEWED_TOOLS = new Set(["insert_line", "delete_line", "replace_line"]);

/**
 * Runs one tool call and records what it changed. The operation writes to the
 * shared document before it returns (a bound view writes through its binding),
 * so the record's anchors are taken in the state that holds the new blocks.
 */
export async function runRecorded(
  ctx: OperationContext,
  provenance: ChangeProvenance,
  run: () => Promise<ToolResult>,
): Promise<{ result: ToolResult; change: AgentChange | null }> {
  const target = ctx.target;
  // Recording only records: the review's upkeep (tidying, pruning) starts where
  // the document is opened, by the editor's review plugin or the chat's runner.
  const ydoc = target.mode === "view" ? target.ydoc : target.accessor.yDoc;
  const before = docOf(target);
  const result = await run();
  if (!result.success) return { result, change: null };
  return { result, change: recordAgentChange(ydoc, before, docOf(target), provenance) };
}
