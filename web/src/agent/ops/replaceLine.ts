import { Fragment, type Node as PMNode } from "prosemirror-model";
import { EditorState } from "prosemirror-state";
import { normalizeDocument } from "../../document";
import type { DocumentAccessor } from "../DocumentAccessor";
import { resolveLine, validLinesPhrase } from "../lines/resolve";
import { fail, ok, type ToolResult, guarded } from "../result";
import { blocksBetween, blockStart, EMPTY_PARAGRAPH_HTML, keepHiddenAttrs, isBlank, parseMarkup, replaceWithDiff, validationFailureText } from "./common";
import { lineCountOf, type OperationContext } from "./context";
import { insertLine } from "./insertLine";
import { replaceLinesInView } from "./replaceLineView";

export interface ReplaceLineArgs {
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

  const blank = isBlank(args.markup);
  const markup = blank ? EMPTY_PARAGRAPH_HTML : (args.markup as string);
  const parsed = parseMarkup(markup, blank ? "html" : args.format, line === 0);
  if ("error" in parsed) return fail(parsed.error);
  if (target.mode === "view") {
    return replaceLinesInView(target.view, line, endLine, blank ? "" : markup, args.format, parsed.nodes);
  }
  return replaceHeadless(target.accessor, line, endLine, parsed.nodes);
});

function replaceHeadless(accessor: DocumentAccessor, line: number, endLine: number, nodes: PMNode[]): ToolResult {
  const doc = accessor.doc;
  const from = blockStart(doc, line);
  const to = blockStart(doc, endLine + 1);
  const tr = accessor.tr.replaceWith(from, to, Fragment.fromArray(keepHiddenAttrs(blocksBetween(doc, from, to), nodes)));
  // The range replacement keeps the schema; a replacement can still leave two
  // lists of one kind touching, which the editor would refuse, so join them.
  replaceWithDiff(tr, normalizeDocument(EditorState.create({ doc: tr.doc }), true).doc);
  const failure = validationFailureText(tr.doc);
  if (failure) return fail(failure);
  accessor.apply(tr);
  accessor.syncToYDoc();
  return ok();
}
