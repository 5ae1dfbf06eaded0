import type { Node as PMNode } from "prosemirror-model";
import type * as Y from "yjs";
import { addCommentRecord, commentSchema, randomUuid } from "../../document";
import { buildLineMap } from "../lines/lineMap";
import { resolveLine } from "../lines/resolve";
import { errorText, fail, ok, type ToolResult, guarded } from "../result";
import { isBlank, parseMarkup } from "./common";
import { dispatchAgent, type OperationContext } from "./context";

interface AddCommentArgs {
  anchorAndHead?: { textWithMarker?: unknown; anchorMarker?: unknown; headMarker?: unknown; line?: unknown };
  content?: unknown;
  format?: unknown;
}

/** The concatenated text of all text nodes, with each node's position and offset in it. */
function textRuns(doc: PMNode): { text: string; runs: { pos: number; start: number; length: number }[] } {
  let text = "";
  const runs: { pos: number; start: number; length: number }[] = [];
  doc.descendants((node, pos) => {
    if (node.isText) {
      runs.push({ pos, start: text.length, length: node.text!.length });
      text += node.text;
    }
    return true;
  });
  return { text, runs };
}

/** An offset on a boundary maps to the end of the earlier node. */
function positionOf(offset: number, runs: { pos: number; start: number; length: number }[]): number | null {
  for (const r of runs) if (offset >= r.start && offset <= r.start + r.length) return r.pos + (offset - r.start);
  return null;
}

/** Character offset in the document text at which listing line `line` begins. */
function searchStart(doc: PMNode, line: unknown): number | { error: string } {
  if (line === undefined || line === null) return 0;
  const map = buildLineMap(doc);
  const resolved = resolveLine(line, map.length);
  if ("error" in resolved) return resolved;
  const pos = resolved.line >= map.length ? doc.content.size : map[resolved.line].pmFrom;
  return doc.textBetween(0, pos, "", "").length;
}

export const addComment = guarded(function addComment(ctx: OperationContext, args: AddCommentArgs): ToolResult {
  if (isBlank(args.content)) return fail("Comment content cannot be empty.");
  const spec = args.anchorAndHead ?? {};
  const withMarker = typeof spec.textWithMarker === "string" ? spec.textWithMarker : "";
  const anchorMarker = typeof spec.anchorMarker === "string" && spec.anchorMarker ? spec.anchorMarker : "[";
  const headMarker = typeof spec.headMarker === "string" && spec.headMarker ? spec.headMarker : "]";

  const a = withMarker.indexOf(anchorMarker);
  const withoutAnchor = a < 0 ? "" : withMarker.slice(0, a) + withMarker.slice(a + anchorMarker.length);
  const h = a < 0 ? -1 : withoutAnchor.indexOf(headMarker);
  if (a < 0 || h < 0) return fail(`Could not find markers '${anchorMarker}' and '${headMarker}' in text`);
  const plain = withoutAnchor.slice(0, h) + withoutAnchor.slice(h + headMarker.length);

  const { target } = ctx;
  const doc = target.mode === "view" ? target.view.state.doc : target.accessor.doc;
  const from = searchStart(doc, spec.line);
  if (typeof from !== "number") return fail(from.error);
  const { text, runs } = textRuns(doc);
  const t = text.indexOf(plain, from);
  if (t < 0) return fail(`Could not find text "${plain}" in document`);
  const anchor = positionOf(t + a, runs);
  const head = positionOf(t + h, runs);
  if (anchor === null || head === null) return fail("Could not calculate positions for markers in document");
  if (anchor < 0) return fail(`Invalid anchor position: ${anchor}. Positions must be >= 0.`);
  if (head < 0) return fail(`Invalid head position: ${head}. Positions must be >= 0.`);
  if (anchor >= head) return fail(`Invalid range: anchor (${anchor}) must be less than head (${head}).`);
  if (head > doc.content.size) return fail(`Invalid head position: ${head}. Document size is ${doc.content.size}.`);

  const parsed = parseMarkup(args.content as string, args.format ?? "md", false, commentSchema);
  if ("error" in parsed) return fail(parsed.error);
  let body: PMNode;
  try {
    body = commentSchema.topNodeType.createChecked(null, parsed.nodes);
  } catch (e) {
    return fail(`Failed to deserialize HTML: ${errorText(e)}`);
  }

  const commentId = randomUuid();
  const record = (ydoc: Y.Doc) =>
    addCommentRecord(ydoc, {
      id: commentId,
      rootNode: body,
      authorPublicID: ctx.session.userPublicID,
      timestamp: new Date().toISOString(),
      status: "published",
    });
  const mark = doc.type.schema.marks.comment.create({ commentId });
  if (target.mode === "view") {
    dispatchAgent(target.view, target.view.state.tr.addMark(anchor, head, mark));
    record(target.ydoc);
  } else {
    record(target.accessor.yDoc);
    target.accessor.apply(target.accessor.tr.addMark(anchor, head, mark));
    target.accessor.syncToYDoc();
  }
  return ok({ commentId });
});
