import { Fragment, type Node as PMNode } from "prosemirror-model";
import { docSchema } from "../../document";
import { buildLineMap, isListNode, type LineEntry } from "../lines/lineMap";
import { fail, ok, type ToolResult } from "../result";
import { blocksBetween, blockStart, buildPipeRow, isPipeRow, keepHiddenAttrs, MIXED_LIST_CONTENT, normalizeView } from "./common";
import { dispatchAgent, type EditorViewLike } from "./context";

/** The edit of `replaceLine` once its markup is parsed: puts `nodes` in place of listing lines `line` to `endLine` of a stage (see `runStaged`). */
export function replaceLinesWithNodes(view: EditorViewLike, line: number, endLine: number, rawMarkup: string, format: unknown, nodes: PMNode[]): ToolResult {
  const map = buildLineMap(view.state.doc);
  const first = map[line];
  const span = map.slice(line, endLine + 1);
  const last = span[span.length - 1];
  const error = (() => {
    switch (first.elementType) {
      case "title":
      case "block":
        if (!span.every((e) => e.elementType === "title" || e.elementType === "block")) {
          return "Cannot replace lines that span different block types or parents.";
        }
        dispatchAgent(
          view,
          view.state.tr.replaceWith(
            first.pmFrom,
            last.pmTo,
            Fragment.fromArray(keepHiddenAttrs(blocksBetween(view.state.doc, first.pmFrom, last.pmTo), nodes)),
          ),
        );
        return null;
      case "list-item":
        if (!span.every((e) => e.elementType === "list-item" && e.nodeIndex === first.nodeIndex && e.indentLevel === first.indentLevel)) {
          return "Cannot replace lines that span different block types or nesting levels.";
        }
        return replaceListItems(view, first, last, span, nodes);
      case "table-row":
        if (!span.every((e) => e.elementType === "table-row" && e.nodeIndex === first.nodeIndex)) {
          return "Cannot replace lines that span different tables.";
        }
        return replaceRows(view, first, last, rawMarkup, format, nodes);
      case "code-block-line":
        if (!span.every((e) => e.elementType === "code-block-line" && e.nodeIndex === first.nodeIndex)) {
          return "Cannot replace lines that span different code blocks.";
        }
        return replaceCodeLines(view, first, last, rawMarkup);
      default:
        return `Unknown element type: ${(first as LineEntry).elementType}`;
    }
  })();
  return error ? fail(error) : ok();
}

/** Appends `kept` to an item, merging it into a list the item already ends with. */
function withKeptList(item: PMNode, kept: PMNode | null): PMNode | null {
  if (!kept) return item;
  const lastChild = item.lastChild;
  if (lastChild && isListNode(lastChild)) {
    const merged = lastChild.type.create(lastChild.attrs, lastChild.content.append(kept.content));
    return item.type.createAndFill(null, item.content.replaceChild(item.childCount - 1, merged));
  }
  return item.type.createAndFill(null, item.content.addToEnd(kept));
}

function replaceListItems(view: EditorViewLike, first: LineEntry, last: LineEntry, span: readonly LineEntry[], nodes: PMNode[]): string | null {
  const doc = view.state.doc;
  const lastItem = doc.nodeAt(last.pmFrom)!;
  const kept = lastItem.lastChild && isListNode(lastItem.lastChild) ? lastItem.lastChild : null;
  const lists = nodes.filter(isListNode);
  if (lists.length > 0 && lists.length < nodes.length) return MIXED_LIST_CONTENT;
  let items: PMNode[];
  if (lists.length > 0) {
    items = [];
    for (const list of lists) list.forEach((item) => items.push(item));
    const end = withKeptList(items[items.length - 1], kept);
    if (!end) return "Failed to create list item from content.";
    items[items.length - 1] = end;
  } else {
    const item = docSchema.nodes.listItem.createAndFill(null, [...nodes, ...(kept ? [kept] : [])]);
    if (!item) return "Failed to create list item from content.";
    items = [item];
  }
  dispatchAgent(view, view.state.tr.replaceWith(first.pmFrom, last.pmTo, Fragment.fromArray(items)));
  return normalizeView(view);
}

function replaceRows(view: EditorViewLike, first: LineEntry, last: LineEntry, raw: string, format: unknown, nodes: PMNode[]): string | null {
  const doc = view.state.doc;
  const tr = view.state.tr;
  if (isPipeRow(raw)) {
    const kind = doc.nodeAt(first.pmFrom)!.firstChild?.type ?? docSchema.nodes.table_cell;
    dispatchAgent(view, tr.replaceWith(first.pmFrom, last.pmTo, buildPipeRow(raw, kind, format)));
    return null;
  }
  const table = nodes.find((n) => n.type.name === "table");
  if (table) {
    dispatchAgent(view, tr.replaceWith(first.pmFrom, last.pmTo, table.content));
    return null;
  }
  // Anything else splits the table around the new content.
  const tableNode = doc.child(first.nodeIndex);
  const tableFrom = blockStart(doc, first.nodeIndex);
  const before: PMNode[] = [];
  const after: PMNode[] = [];
  tableNode.forEach((row, offset) => {
    const rowFrom = tableFrom + 1 + offset;
    if (rowFrom < first.pmFrom) before.push(row);
    else if (rowFrom >= last.pmTo) after.push(row);
  });
  const replacement: PMNode[] = [];
  if (before.length) replacement.push(tableNode.type.create(tableNode.attrs, before));
  replacement.push(...nodes);
  if (after.length) replacement.push(tableNode.type.create(tableNode.attrs, after));
  dispatchAgent(view, tr.replaceWith(tableFrom, tableFrom + tableNode.nodeSize, Fragment.fromArray(replacement)));
  return null;
}

function replaceCodeLines(view: EditorViewLike, first: LineEntry, last: LineEntry, raw: string): string | null {
  const block = view.state.doc.child(first.nodeIndex);
  const lines = block.textContent.split("\n");
  let from = 0;
  for (let i = 0; i < first.indentLevel; i++) from += lines[i].length + 1;
  let to = from;
  for (let i = first.indentLevel; i <= last.indentLevel; i++) to += lines[i].length + (i < last.indentLevel ? 1 : 0);
  const tr = view.state.tr;
  const start = first.pmFrom + 1;
  if (raw) tr.replaceWith(start + from, start + to, docSchema.text(raw));
  else tr.delete(start + from, start + to);
  dispatchAgent(view, tr);
  return null;
}
