// Block type changes shared by the slash menu and the block type bar.
import type { Node as PMNode, NodeType } from "prosemirror-model";
import { type EditorState, TextSelection, type Transaction } from "prosemirror-state";
import { findWrapping } from "prosemirror-transform";
import { docSchema } from "../../document";

const N = docSchema.nodes;
export type BlockKind = "h1" | "h2" | "h3" | "code" | "blockquote" | "ul" | "ol" | "hr" | "table";

const isList = (n: PMNode | null | undefined) => !!n && (n.type === N.bulletList || n.type === N.orderedList);

/** The text block at the cursor, with its depth. */
function cursorBlock(state: EditorState) {
  const $from = state.selection.$from;
  return { $from, block: $from.parent, depth: $from.depth };
}

function enclosing(state: EditorState, test: (n: PMNode) => boolean): { node: PMNode; depth: number } | null {
  const $from = state.selection.$from;
  for (let d = $from.depth; d > 0; d--) if (test($from.node(d))) return { node: $from.node(d), depth: d };
  return null;
}

export function headingLevelCheck(level: unknown): number {
  if (level === undefined || level === null || level === "") throw new Error(`Heading annotation is required. Got: ${level} `);
  const n = Number(level);
  if (!(n >= 1 && n <= 3)) throw new Error(`Expecte level to be between 1 and 3. Got ${level}`);
  return n;
}

/** Joins a list with same-type lists right before or after it. */
export function joinNeighbourLists(tr: Transaction, listPos: number): Transaction {
  const node = tr.doc.nodeAt(listPos);
  if (!node || !isList(node)) return tr;
  const after = listPos + node.nodeSize;
  const $after = tr.doc.resolve(after);
  if ($after.nodeAfter?.type === node.type) tr.join(after);
  const $before = tr.doc.resolve(listPos);
  if ($before.nodeBefore?.type === node.type) tr.join(listPos);
  return tr;
}

function wrapIn(state: EditorState, type: NodeType, attrs?: Record<string, unknown>): Transaction | null {
  const { $from, $to } = state.selection;
  const range = $from.blockRange($to);
  const wrapping = range && findWrapping(range, type, attrs);
  if (!range || !wrapping) return null;
  const tr = state.tr.wrap(range, wrapping);
  return isList({ type } as PMNode) ? joinNeighbourLists(tr, range.start) : tr;
}

function insertAfterBlock(state: EditorState, nodes: PMNode[]): Transaction {
  const { $from, block } = cursorBlock(state);
  const top = $from.before(1);
  const topNode = state.doc.child($from.index(0));
  const end = top + topNode.nodeSize;
  const tr = state.tr;
  const replaceEmpty = block.type === N.paragraph && block.content.size === 0 && $from.depth === 1;
  const next = state.doc.resolve(end).nodeAfter;
  const list = [...nodes];
  if (!next || next.type !== N.paragraph) list.push(N.paragraph.create());
  if (replaceEmpty) tr.replaceWith(top, end, list);
  else tr.insert(end, list);
  const at = replaceEmpty ? top : end;
  const afterInserted = at + nodes.reduce((s, n) => s + n.nodeSize, 0);
  tr.setSelection(TextSelection.near(tr.doc.resolve(Math.min(afterInserted + 1, tr.doc.content.size)), 1));
  return tr;
}

export function table3x3(): PMNode {
  const cell = (type: NodeType) => type.create(null, N.paragraph.create());
  const row = (type: NodeType) => N.table_row.create(null, [cell(type), cell(type), cell(type)]);
  return N.table.create(null, [row(N.table_header), row(N.table_cell), row(N.table_cell)]);
}

/** What applying a block kind at the cursor does, or null when it cannot apply. */
export function applyBlockKind(state: EditorState, kind: BlockKind, opts: { toggle?: boolean } = {}): Transaction | null {
  const { $from, block } = cursorBlock(state);
  switch (kind) {
    case "h1":
    case "h2":
    case "h3": {
      const level = headingLevelCheck(Number(kind.slice(1)));
      if (opts.toggle && block.type === N.heading && block.attrs.level === level) {
        return state.tr.setBlockType($from.pos, $from.pos, N.paragraph);
      }
      if (block.type !== N.paragraph && block.type !== N.heading) return null;
      if (enclosing(state, (n) => n.type === N.listItem)) return null;
      return state.tr.setBlockType($from.pos, $from.pos, N.heading, { level });
    }
    case "code":
      if (block.type === N.codeBlock) return opts.toggle ? state.tr.setBlockType($from.pos, $from.pos, N.paragraph) : null;
      if (block.type !== N.paragraph || $from.depth !== 1) return null;
      return state.tr.setBlockType($from.pos, $from.pos, N.codeBlock);
    case "blockquote": {
      const quote = enclosing(state, (n) => n.type === N.blockquote);
      if (quote) return opts.toggle ? state.tr.lift($from.blockRange()!, quote.depth - 1) : null;
      return wrapIn(state, N.blockquote);
    }
    case "ul":
    case "ol": {
      const type = kind === "ul" ? N.bulletList : N.orderedList;
      const list = enclosing(state, (n) => isList(n));
      if (list && opts.toggle) {
        const pos = $from.before(list.depth);
        if (list.node.type === type) {
          // Unwrap: the items' contents replace the list.
          const contents: PMNode[] = [];
          list.node.forEach((item) => item.forEach((c) => c.type !== N.checkbox && contents.push(c)));
          return state.tr.replaceWith(pos, pos + list.node.nodeSize, contents);
        }
        const tr = state.tr.setNodeMarkup(pos, type, type === N.orderedList ? { order: 1 } : null);
        return joinNeighbourLists(tr, pos);
      }
      return wrapIn(state, type);
    }
    case "hr":
      if (block.type !== N.paragraph || $from.depth !== 1) return null;
      return insertAfterBlock(state, [N.horizontalRule.create()]);
    case "table":
      if (block.type !== N.paragraph || $from.depth !== 1) return null;
      return insertAfterBlock(state, [table3x3()]);
    default:
      throw new Error(`Unexpected node type: ${kind as string}`);
  }
}

/** The active kind of the block at the cursor, for the block type bar. */
export function activeBlockKind(state: EditorState): BlockKind | null {
  const { block } = cursorBlock(state);
  if (block.type === N.heading) return `h${block.attrs.level}` as BlockKind;
  if (block.type === N.codeBlock) return "code";
  const list = enclosing(state, (n) => isList(n));
  if (list) return list.node.type === N.bulletList ? "ul" : "ol";
  if (enclosing(state, (n) => n.type === N.blockquote)) return "blockquote";
  return null;
}

export function canApplyBlockKind(state: EditorState, kind: BlockKind): boolean {
  const { $from, block } = cursorBlock(state);
  switch (kind) {
    case "code":
    case "hr":
    case "table":
      return (block.type === N.paragraph && $from.depth === 1) || (kind === "code" && block.type === N.codeBlock);
    case "h1":
    case "h2":
    case "h3":
      return (block.type === N.paragraph || block.type === N.heading) && !enclosing(state, (n) => n.type === N.listItem);
    case "blockquote":
      return !enclosing(state, (n) => n.type === N.blockquote) && wrapIn(state, N.blockquote) !== null;
    case "ul":
    case "ol":
      return !!enclosing(state, (n) => isList(n)) || wrapIn(state, kind === "ul" ? N.bulletList : N.orderedList) !== null;
  }
}

/** Today's date in US English, e.g. "December 11, 2026". */
export function todayText(now = new Date()): string {
  return now.toLocaleDateString("en-US", { month: "long", day: "numeric", year: "numeric" });
}
