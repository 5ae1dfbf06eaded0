// The table library's editing behaviour, with its repair of malformed tables
// bounded to what a change touched. The library finds the tables to repair by
// comparing every top-level block of the old and new documents, on every
// transaction; typing in a long document then walks all its blocks per key.
// Only tables of the new document inside a changed range can need repair: a
// change that has none there skips the comparison.
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, type EditorState, type Transaction } from "prosemirror-state";
import { tableEditing } from "prosemirror-tables";
import { changedRanges, topLevelSpan } from "./changedRanges";

function holdsTable(node: PMNode): boolean {
  if (node.type.spec.tableRole === "table") return true;
  if (node.isTextblock || node.isLeaf) return false;
  let found = false;
  node.descendants((n) => {
    if (n.type.spec.tableRole === "table") found = true;
    return !found && !n.isTextblock;
  });
  return found;
}

/** Whether `tr` may have left a table of its document changed (true when unsure). */
export function mayChangeTables(tr: Transaction): boolean {
  if (!tr.docChanged) return false;
  for (const map of tr.mapping.maps) {
    // Mark and attribute steps map no range: their node is not known here.
    let ranged = false;
    map.forEach(() => (ranged = true));
    if (!ranged) return true;
  }
  const doc = tr.doc;
  for (const r of changedRanges(tr)) {
    const span = topLevelSpan(doc, r.from, r.to);
    for (let i = span.start; i < span.end; i++) if (holdsTable(doc.child(i))) return true;
  }
  return false;
}

export function boundedTableEditing(options: Parameters<typeof tableEditing>[0]): Plugin {
  const base = tableEditing(options);
  const append = base.spec.appendTransaction!;
  return new Plugin({
    ...base.spec,
    appendTransaction(trs: readonly Transaction[], oldState: EditorState, state: EditorState) {
      // The repair compares `oldState`'s document with the new one; handing it the new one skips that.
      const old = trs.some(mayChangeTables) ? oldState : ({ doc: state.doc } as EditorState);
      return append.call(this, trs, old, state);
    },
  });
}
