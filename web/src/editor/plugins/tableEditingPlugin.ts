// Table editing, with its repair of broken tables limited to changes that reach
// a table. The library looks for changed tables after every transaction by
// matching each child of the new document against the old children after the
// last match: an insertion of thousands of blocks (a large paste) made that
// quadratic, hundreds of milliseconds in a long document without any table.
import type { Node as PMNode } from "prosemirror-model";
import type { EditorState, Plugin } from "prosemirror-state";
import { tableEditing } from "prosemirror-tables";

/** Above this many blocks added or removed at the top, the library's matching is slower than one walk of the document. */
const MATCHING_LIMIT = 64;

/** Whether a table lies in (or around) the part of `doc` that differs from `old`. */
export function tableChanged(old: PMNode, doc: PMNode): boolean {
  if (old === doc) return false;
  const start = old.content.findDiffStart(doc.content);
  if (start === null) return false;
  const end = old.content.findDiffEnd(doc.content)!;
  // Equal blocks on both sides of the change let the end found from the back
  // pass the start: the view's own reading of changes moves it back the same way.
  let to = end.b;
  if (end.a < start && old.content.size < doc.content.size) to = start + (end.b - end.a);
  else if (end.b < start) to = start;
  let found = false;
  doc.nodesBetween(Math.max(0, start - 1), Math.min(doc.content.size, to + 1), (node) => {
    if (found) return false;
    if (node.type.spec.tableRole === "table") found = true;
    return !found && !node.isTextblock;
  });
  return found;
}

export function tableEditingPlugin(options: Parameters<typeof tableEditing>[0]): Plugin {
  const plugin = tableEditing(options);
  const append = plugin.spec.appendTransaction!;
  // The library repairs changed tables (after `oldState`) or, without one, every
  // table, and keeps the selection right for tables either way; given the new
  // state as the old one, it only does the latter.
  plugin.spec.appendTransaction = (trs, oldState, state) => {
    let since: EditorState | null = state;
    if (tableChanged(oldState.doc, state.doc)) since = Math.abs(oldState.doc.childCount - state.doc.childCount) > MATCHING_LIMIT ? null : oldState;
    return append.call(plugin, trs, since as EditorState, state);
  };
  return plugin;
}
