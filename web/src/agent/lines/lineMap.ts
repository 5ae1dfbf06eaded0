import type { Node as PMNode } from "prosemirror-model";

type LineElementType = "title" | "block" | "list-item" | "table-row" | "code-block-line";

export interface LineEntry {
  lineNumber: number;
  /** Position just before the node the line stands for (for code lines: the whole code block). */
  pmFrom: number;
  pmTo: number;
  /** Index of the top-level block holding the line. */
  nodeIndex: number;
  elementType: LineElementType;
  indentLevel: number;
}

/** The paragraph that gives a list item its line: first child, or second after a checkbox. */
export function itemParagraph(item: PMNode): PMNode | null {
  const first = item.firstChild;
  if (!first) return null;
  if (first.type.name === "paragraph") return first;
  if (first.type.name === "checkbox" && item.childCount > 1 && item.child(1).type.name === "paragraph") return item.child(1);
  return null;
}

export function isListNode(node: PMNode): boolean {
  return node.type.name === "bulletList" || node.type.name === "orderedList";
}

/** Visits list items depth-first, each item before its nested lists. */
export function walkListItems(
  list: PMNode,
  listPos: number,
  depth: number,
  visit: (item: PMNode, pos: number, depth: number, indexInList: number, list: PMNode) => void,
): void {
  list.forEach((item, offset, index) => {
    const itemPos = listPos + 1 + offset;
    visit(item, itemPos, depth, index, list);
    item.forEach((child, childOffset) => {
      if (isListNode(child)) walkListItems(child, itemPos + 1 + childOffset, depth + 1, visit);
    });
  });
}

// Trees are immutable, so a map computed for one stays right; an operation
// asks for it more than once (line count, then the target line).
const computed = new WeakMap<PMNode, readonly LineEntry[]>();

/** The numbered lines of a document as the agent sees them. */
export function buildLineMap(doc: PMNode): readonly LineEntry[] {
  let lines = computed.get(doc);
  if (!lines) {
    lines = computeLineMap(doc);
    computed.set(doc, lines);
  }
  return lines;
}

function computeLineMap(doc: PMNode): LineEntry[] {
  const lines: LineEntry[] = [];
  const push = (pmFrom: number, pmTo: number, nodeIndex: number, elementType: LineElementType, indentLevel = 0) =>
    lines.push({ lineNumber: lines.length, pmFrom, pmTo, nodeIndex, elementType, indentLevel });

  doc.forEach((block, pos, index) => {
    const name = block.type.name;
    if (index === 0 && name === "title") {
      push(pos, pos + block.nodeSize, index, "title");
    } else if (isListNode(block)) {
      walkListItems(block, pos, 0, (item, itemPos, depth) => {
        if (itemParagraph(item)) push(itemPos, itemPos + item.nodeSize, index, "list-item", depth);
      });
    } else if (name === "table") {
      block.forEach((row, offset) => push(pos + 1 + offset, pos + 1 + offset + row.nodeSize, index, "table-row"));
    } else if (name === "codeBlock") {
      const count = block.textContent.split("\n").length;
      for (let i = 0; i < count; i++) push(pos, pos + block.nodeSize, index, "code-block-line", i);
    } else {
      push(pos, pos + block.nodeSize, index, "block");
    }
  });
  return lines;
}
