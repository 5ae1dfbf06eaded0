import type { Mark, Node as PMNode } from "prosemirror-model";

const ranks = new WeakMap<object, Map<string, number>>();

/** Declaration order of a mark's type in its schema. */
function rank(mark: Mark): number {
  const schema = mark.type.schema;
  let byName = ranks.get(schema);
  if (!byName) {
    byName = new Map(Object.keys(schema.marks).map((name, i) => [name, i]));
    ranks.set(schema, byName);
  }
  return byName.get(mark.type.name)!;
}

interface MarkEvents {
  /** Marks opening before node i, outermost first. */
  opens: (Mark[] | undefined)[];
  /** Marks closing after node i, innermost first. */
  closes: (Mark[] | undefined)[];
}

function sameInstance(a: Mark, b: Mark): boolean {
  if (a.type !== b.type) return false;
  if (a.type.name === "link") return a.attrs.href === b.attrs.href;
  if (a.type.name === "comment") return a.attrs.commentId === b.attrs.commentId;
  return true;
}

function carries(node: PMNode, mark: Mark): boolean {
  for (const m of node.marks) if (sameInstance(m, mark)) return true;
  return false;
}

/**
 * Where each mark instance opens and closes over a run of inline nodes.
 * A mark spanning more nodes is placed outside a shorter one; ties go to the
 * schema's declaration order (earlier-declared outermost). Index i of `opens`
 * and `closes` is empty (undefined) where nothing happens, which is almost
 * everywhere in a long document.
 */
export function markEvents(nodes: readonly PMNode[]): MarkEvents {
  const n = nodes.length;
  const opens: (Mark[] | undefined)[] = new Array(n);
  const closes: (Mark[] | undefined)[] = new Array(n);
  const closeAt: ({ mark: Mark; len: number }[] | undefined)[] = new Array(n);

  for (let i = 0; i < n; i++) {
    const marks = nodes[i].marks;
    if (marks.length === 0) continue;
    let open: { mark: Mark; len: number }[] | null = null;
    for (const mark of marks) {
      if (i > 0 && carries(nodes[i - 1], mark)) continue;
      let end = i;
      while (end + 1 < n && carries(nodes[end + 1], mark)) end++;
      const entry = { mark, len: end - i + 1 };
      (open ??= []).push(entry);
      (closeAt[end] ??= []).push(entry);
    }
    if (open) opens[i] = open.sort((a, b) => b.len - a.len || rank(a.mark) - rank(b.mark)).map((e) => e.mark);
  }
  for (let i = 0; i < n; i++) {
    const c = closeAt[i];
    if (c) closes[i] = c.sort((a, b) => a.len - b.len || rank(b.mark) - rank(a.mark)).map((e) => e.mark);
  }
  return { opens, closes };
}

export function unsupportedMark(mark: Mark): Error {
  return new Error(`Unsupported mark type: ${mark.type.name}`);
}

/** The inline children of a textblock as an array. */
export function inlineNodes(block: PMNode): PMNode[] {
  const out: PMNode[] = [];
  block.forEach((child) => out.push(child));
  return out;
}
