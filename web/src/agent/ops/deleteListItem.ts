import { EditorState } from "prosemirror-state";
import { docSchema, normalizeDocument } from "../../document";
import { isListNode, type LineEntry } from "../lines/lineMap";
import { fail, ok, type ToolResult } from "../result";
import { ONLY_CONTENT, replaceWithDiff, validationFailureText } from "./common";
import { dispatchAgent, type EditorViewLike } from "./context";

/** Deletes the list item of a line; its nested list, if any, stays in its place. */
export function deleteListItem(view: EditorViewLike, entry: LineEntry): ToolResult {
  const state = view.state;
  const doc = state.doc;
  const item = doc.nodeAt(entry.pmFrom);
  if (!item || item.type.name !== "listItem") return fail("Failed to resolve list item node");
  const $item = doc.resolve(entry.pmFrom);
  const list = $item.parent;

  if (item.lastChild && isListNode(item.lastChild)) {
    const tr = state.tr.replaceWith(entry.pmFrom, entry.pmTo, docSchema.nodes.listItem.create(null, item.lastChild));
    let next;
    try {
      next = normalizeDocument(EditorState.create({ doc: tr.doc }), true).doc;
    } catch (e) {
      return fail(e instanceof Error ? e.message : String(e));
    }
    const failure = validationFailureText(next);
    if (failure) return fail(failure);
    dispatchAgent(view, replaceWithDiff(state.tr, next));
    return ok();
  }

  if (list.childCount === 1) {
    if ($item.depth === 1 && doc.childCount <= 2) return fail(ONLY_CONTENT);
    const from = $item.before();
    dispatchAgent(view, state.tr.delete(from, from + list.nodeSize));
  } else {
    dispatchAgent(view, state.tr.delete(entry.pmFrom, entry.pmTo));
  }
  return ok();
}
