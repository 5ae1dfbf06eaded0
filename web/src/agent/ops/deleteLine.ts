import { buildLineMap, type LineEntry } from "../lines/lineMap";
import { resolveLine, validLinesPhrase } from "../lines/resolve";
import { fail, ok, type ToolResult, guarded } from "../result";
import { blockStart, ONLY_CONTENT } from "./common";
import { lineCountOf, dispatchAgent, type EditorViewLike, type OperationContext } from "./context";
import { deleteListItem } from "./deleteListItem";
import { runStaged } from "./stage";

interface DeleteLineArgs {
  line?: unknown;
}

export const deleteLine = guarded(function deleteLine(ctx: OperationContext, args: DeleteLineArgs): ToolResult {
  const { target } = ctx;
  const lineCount = lineCountOf(target);
  const resolved = resolveLine(args.line, lineCount);
  if ("error" in resolved) return fail(resolved.error);
  const line = resolved.line;
  if (line === lineCount) return ok({ message: "No lines to delete at this index." });
  if (line > lineCount) {
    return fail(`Invalid line: ${line}. Document has ${lineCount} line(s), so ${validLinesPhrase(target.mode)} 0 to ${lineCount - 1}.`);
  }
  return runStaged(target, (view) => deleteAt(view, buildLineMap(view.state.doc)[line]));
});

function deleteAt(view: EditorViewLike, entry: LineEntry): ToolResult {
  const state = view.state;
  const doc = state.doc;
  const guard = () => doc.childCount <= 2;
  const removeBlock = () => dispatchAgent(view, state.tr.delete(entry.pmFrom, entry.pmTo));
  switch (entry.elementType) {
    case "title":
      dispatchAgent(view, state.tr.delete(1, doc.firstChild!.nodeSize - 1));
      return ok();
    case "block":
      if (guard()) return fail(ONLY_CONTENT);
      removeBlock();
      return ok();
    case "list-item":
      return deleteListItem(view, entry);
    case "table-row": {
      const table = doc.child(entry.nodeIndex);
      if (table.childCount === 1) {
        if (guard()) return fail(ONLY_CONTENT);
        const from = blockStart(doc, entry.nodeIndex);
        dispatchAgent(view, state.tr.delete(from, from + table.nodeSize));
      } else {
        removeBlock();
      }
      return ok();
    }
    case "code-block-line": {
      const block = doc.child(entry.nodeIndex);
      const lines = block.textContent.split("\n");
      if (lines.length === 1) {
        if (guard()) return fail(ONLY_CONTENT);
        removeBlock();
        return ok();
      }
      // Cut the line and one adjacent line feed, keeping the marks of the rest.
      let start = 0;
      for (let i = 0; i < entry.indentLevel; i++) start += lines[i].length + 1;
      const last = entry.indentLevel === lines.length - 1;
      const from = entry.pmFrom + 1 + (last ? start - 1 : start);
      const to = entry.pmFrom + 1 + start + lines[entry.indentLevel].length + (last ? 0 : 1);
      dispatchAgent(view, state.tr.delete(from, to));
      return ok();
    }
    default:
      return fail(`Unknown element type: ${(entry as LineEntry).elementType}`);
  }
}
