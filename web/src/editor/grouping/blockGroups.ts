// Draws the top-level blocks of the editor in wrappers of about a hundred
// (see regroup.ts for why). The wrappers are rendered by the editor view as
// view-only marks: a mark type from a private schema that no document can
// hold, whose view desc parses as its content (our prosemirror-view patch,
// web/patches/). So positions, selection, DOM reading and decorations go
// through the view's ordinary mark-wrapper code.
import { Schema, type Mark, type Node } from "prosemirror-model";
import type { DirectEditorProps } from "prosemirror-view";
import { regroup, type GroupLimits, type Grouping, DEFAULT_LIMITS } from "./regroup";

export const BLOCK_GROUP_CLASS = "tessel-block-group";

const groupSchema = new Schema({
  nodes: { doc: { content: "text*" }, text: {} },
  marks: {
    blockGroup: {
      blockGroup: true,
      attrs: { id: {} },
      toDOM: () => ["div", { class: BLOCK_GROUP_CLASS, role: "presentation" }, 0],
    },
  },
});

export interface BlockGroupsProp {
  blockGroups(doc: Node): readonly (readonly Mark[])[];
}

/** The view prop that groups a top node's children; one per editor view. */
export function blockGroupsProp(limits: GroupLimits = DEFAULT_LIMITS): BlockGroupsProp {
  let nextId = 1;
  const newId = () => nextId++;
  let prev: Grouping<Node> | null = null;
  let prevDoc: Node | null = null;
  let marks: (readonly Mark[])[] = [];
  const markSets = new Map<number, readonly Mark[]>();
  return {
    blockGroups(doc: Node) {
      // Decoration-only redraws ask again for the same document.
      if (doc === prevDoc) return marks;
      const nodes: Node[] = [];
      doc.forEach((child) => nodes.push(child));
      const ids = regroup(prev, nodes, newId, limits);
      const used = new Set(ids);
      for (const id of markSets.keys()) if (!used.has(id)) markSets.delete(id);
      marks = ids.map((id, i) => {
        const own = nodes[i].marks;
        let set = markSets.get(id);
        if (!set) {
          set = [groupSchema.marks.blockGroup.create({ id })];
          markSets.set(id, set);
        }
        return own.length ? [...set, ...own] : set;
      });
      prev = { nodes, ids };
      prevDoc = doc;
      return marks;
    },
  };
}

/** Editor props with grouping, for `new EditorView(mount, withBlockGroups(props))`. */
export function withBlockGroups<P extends DirectEditorProps>(props: P, limits?: GroupLimits): P {
  return { ...props, ...blockGroupsProp(limits) } as P;
}
