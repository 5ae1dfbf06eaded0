import { Fragment, type Node as PMNode } from "prosemirror-model";
import { docSchema } from "../../document";
import { buildLineMap, isListNode, type LineEntry } from "../lines/lineMap";
import { fail, ok, type ToolResult } from "../result";
import { blockStart, buildPipeRow, insertAtTitle, isPipeRow, MIXED_LIST_CONTENT, normalizeView } from "./common";
import { dispatchAgent, type EditorViewLike } from "./context";

/** The edit of `insertLine` once its markup is parsed: puts `nodes` at listing line `line` of a stage (see `runStaged`). */
export function insertNodesAtLine(view: EditorViewLike, line: number, lineCount: number, markup: string, format: unknown, nodes: PMNode[]): ToolResult {
  if (line === 0) {
    dispatchAgent(view, insertAtTitle(view.state, nodes));
    const failure = normalizeView(view);
    return failure ? fail(failure) : ok();
  }
  if (line === lineCount) {
    const tr = view.state.tr;
    dispatchAgent(view, tr.insert(tr.doc.content.size, Fragment.fromArray(nodes)));
    return ok();
  }
  const entry = buildLineMap(view.state.doc)[line];
  const error = insertAtEntry(view, entry, markup, format, nodes);
  return error ? fail(error) : ok();
}

/** Returns a failure text, or null once the edit is dispatched. */
function insertAtEntry(view: EditorViewLike, entry: LineEntry, markup: string, format: unknown, nodes: PMNode[]): string | null {
  const state = view.state;
  const tr = state.tr;
  switch (entry.elementType) {
    case "title":
    case "block":
      dispatchAgent(view, tr.insert(entry.pmFrom, Fragment.fromArray(nodes)));
      return null;
    case "list-item": {
      const lists = nodes.filter(isListNode);
      if (lists.length > 0 && lists.length < nodes.length) return MIXED_LIST_CONTENT;
      if (lists.length > 0) {
        const items: PMNode[] = [];
        for (const list of lists) list.forEach((item) => items.push(item));
        tr.insert(entry.pmFrom, Fragment.fromArray(items));
      } else {
        const item = docSchema.nodes.listItem.createAndFill(null, nodes);
        if (!item) return "Failed to create list item from content.";
        tr.insert(entry.pmFrom, item);
      }
      dispatchAgent(view, tr);
      return normalizeView(view);
    }
    case "table-row": {
      if (isPipeRow(markup)) {
        const row = state.doc.nodeAt(entry.pmFrom)!;
        const kind = row.firstChild?.type ?? docSchema.nodes.table_cell;
        dispatchAgent(view, tr.insert(entry.pmFrom, buildPipeRow(markup, kind, format)));
        return null;
      }
      const table = nodes.find((n) => n.type.name === "table");
      if (table) dispatchAgent(view, tr.insert(entry.pmFrom, table.content));
      else dispatchAgent(view, tr.insert(blockStart(state.doc, entry.nodeIndex), Fragment.fromArray(nodes)));
      return null;
    }
    case "code-block-line": {
      const block = state.doc.child(entry.nodeIndex);
      const lines = block.textContent.split("\n");
      let offset = 0;
      for (let i = 0; i < entry.indentLevel; i++) offset += lines[i].length + 1;
      // Plain insert, not insertText: the new lines must not inherit a
      // neighbouring comment or highlight.
      dispatchAgent(view, tr.insert(entry.pmFrom + 1 + offset, docSchema.text(markup + "\n")));
      return null;
    }
    default:
      return `Unknown element type: ${(entry as LineEntry).elementType}`;
  }
}
