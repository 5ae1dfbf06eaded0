import { resolveLine, validLinesPhrase } from "../lines/resolve";
import { fail, type ToolResult, guarded } from "../result";
import { EMPTY_PARAGRAPH_HTML, isBlank, parseMarkup } from "./common";
import { isCodeLine, lineCountOf, type OperationContext } from "./context";
import { insertLine } from "./insertLine";
import { replaceLinesWithNodes } from "./replaceLinesWithNodes";
import { runStaged } from "./stage";

interface ReplaceLineArgs {
  markup?: unknown;
  format?: unknown;
  line?: unknown;
  endLine?: unknown;
}

/** Replaces lines L to E inclusive (E = endLine, or L). */
export const replaceLine = guarded(function replaceLine(ctx: OperationContext, args: ReplaceLineArgs): ToolResult {
  const { target } = ctx;
  const lineCount = lineCountOf(target);
  const start = resolveLine(args.line, lineCount);
  if ("error" in start) return fail(start.error);
  const line = start.line;
  let endLine = line;
  if (args.endLine !== undefined && args.endLine !== null) {
    const end = resolveLine(args.endLine, lineCount);
    if ("error" in end) return fail(end.error);
    endLine = end.line;
    if (endLine < line) return fail(`Invalid range: endLine (${endLine}) must be >= line (${line}).`);
  }
  if (line === lineCount) return insertLine(ctx, { markup: args.markup, format: args.format, line });
  const phrase = validLinesPhrase(target.mode);
  if (line > lineCount) return fail(`Invalid line: ${line}. Document has ${lineCount} line(s), so ${phrase} 0 to ${lineCount - 1}.`);
  if (endLine >= lineCount) {
    return fail(`Invalid endLine: ${endLine}. Document has ${lineCount} line(s), so ${phrase} 0 to ${lineCount - 1}.`);
  }

  // Code lines are written as they are: "# comment" is code, not a heading,
  // and a line of spaces is a line of spaces.
  if (isCodeLine(target, line)) {
    const raw = typeof args.markup === "string" ? args.markup : "";
    return runStaged(target, (view) => replaceLinesWithNodes(view, line, endLine, raw, args.format, []));
  }
  const blank = isBlank(args.markup);
  const markup = blank ? EMPTY_PARAGRAPH_HTML : (args.markup as string);
  const parsed = parseMarkup(markup, blank ? "html" : args.format, line === 0);
  if ("error" in parsed) return fail(parsed.error);
  return runStaged(target, (view) => replaceLinesWithNodes(view, line, endLine, blank ? "" : markup, args.format, parsed.nodes));
});
