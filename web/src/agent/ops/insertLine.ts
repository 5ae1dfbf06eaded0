import { resolveLine, validLinesPhrase } from "../lines/resolve";
import { fail, type ToolResult, guarded } from "../result";
import { isBlank, parseMarkup } from "./common";
import { isCodeLine, lineCountOf, type OperationContext } from "./context";
import { insertNodesAtLine } from "./insertNodesAtLine";
import { runStaged } from "./stage";

interface InsertLineArgs {
  markup?: unknown;
  format?: unknown;
  line?: unknown;
}

const EMPTY_MARKUP = "Markup cannot be empty. To insert an empty paragraph, use '<p></p>' (html) or provide content.";

/** Puts new content at line L; what was at L moves down. */
export const insertLine = guarded(function insertLine(ctx: OperationContext, args: InsertLineArgs): ToolResult {
  if (isBlank(args.markup)) return fail(EMPTY_MARKUP);
  const markup = args.markup as string;
  const { target } = ctx;
  const lineCount = lineCountOf(target);
  const resolved = resolveLine(args.line, lineCount);
  if ("error" in resolved) return fail(resolved.error);
  const line = resolved.line;
  if (line > lineCount) {
    return fail(`Invalid line: ${line}. Document has ${lineCount} line(s), so ${validLinesPhrase(target.mode)} 0 to ${lineCount}.`);
  }
  // Code lines are written as they are: "# comment" is code, not a heading.
  const parsed = line < lineCount && isCodeLine(target, line) ? { nodes: [] } : parseMarkup(markup, args.format, line === 0);
  if ("error" in parsed) return fail(parsed.error);
  return runStaged(target, (view) => insertNodesAtLine(view, line, lineCount, markup, args.format, parsed.nodes));
});
