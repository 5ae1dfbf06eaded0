import { Fragment, type Node as PMNode } from "prosemirror-model";
import type { DocumentAccessor } from "../DocumentAccessor";
import { resolveLine, validLinesPhrase } from "../lines/resolve";
import { fail, ok, type ToolResult, guarded } from "../result";
import { blockStart, insertAtTitle, isBlank, parseMarkup, validationFailureText } from "./common";
import { lineCountOf, type OperationContext } from "./context";
import { insertLineInView } from "./insertLineView";

export interface InsertLineArgs {
  markup?: unknown;
  format?: unknown;
  line?: unknown;
}

const EMPTY_MARKUP =
  "Markup cannot be empty. To insert an empty paragraph, use '<p></p>' (html) or provide content.";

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
  const parsed = parseMarkup(markup, args.format, line === 0);
  if ("error" in parsed) return fail(parsed.error);
  if (target.mode === "view") return insertLineInView(target.view, line, lineCount, markup, args.format, parsed.nodes);
  return insertHeadless(target.accessor, line, parsed.nodes);
});

function insertHeadless(accessor: DocumentAccessor, line: number, nodes: PMNode[]): ToolResult {
  const tr = line === 0 ? insertAtTitle(accessor.state, nodes) : accessor.tr.insert(blockStart(accessor.doc, line), Fragment.fromArray(nodes));
  const next = tr.doc;
  const failure = validationFailureText(next);
  if (failure) return fail(failure);
  accessor.apply(tr);
  accessor.syncToYDoc();
  return ok();
}
