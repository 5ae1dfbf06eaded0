import type { Mark, Node as PMNode } from "prosemirror-model";

/** Two marks are the same instance when their keys match: links by href, comments by id. */
export function markKey(mark: Mark): string {
  if (mark.type.name === "link") return `link[${mark.attrs.href}]`;
  if (mark.type.name === "comment") return `comment[${mark.attrs.commentId}]`;
  return mark.type.name;
}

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

const NO_MARKS: Mark[] = [];

export interface MarkEvents {
  /** Marks opening before node i, outermost first. */
  opens: Mark[][];
  /** Marks closing after node i, innermost first. */
  closes: Mark[][];
}

/**
 * Where each mark instance opens and closes over a run of inline nodes.
 * A mark spanning more nodes is placed outside a shorter one; ties go to the
 * schema's declaration order (earlier-declared outermost).
 */
export function markEvents(nodes: readonly PMNode[]): MarkEvents {
  const n = nodes.length;
  if (nodes.every((node) => node.marks.length === 0)) {
    const none = Array.from({ length: n }, () => NO_MARKS);
    return { opens: none, closes: none };
  }
  const keys = nodes.map((node) => new Map(node.marks.map((m) => [markKey(m), m] as const)));
  const opens: Mark[][] = Array.from({ length: n }, () => []);
  const closes: Mark[][] = Array.from({ length: n }, () => []);
  const openLen: { mark: Mark; len: number }[][] = Array.from({ length: n }, () => []);
  const closeLen: { mark: Mark; len: number }[][] = Array.from({ length: n }, () => []);

  for (let i = 0; i < n; i++) {
    for (const [key, mark] of keys[i]) {
      if (i > 0 && keys[i - 1].has(key)) continue;
      let end = i;
      while (end + 1 < n && keys[end + 1].has(key)) end++;
      const len = end - i + 1;
      openLen[i].push({ mark, len });
      closeLen[end].push({ mark, len });
    }
  }
  for (let i = 0; i < n; i++) {
    opens[i] = openLen[i].sort((a, b) => b.len - a.len || rank(a.mark) - rank(b.mark)).map((e) => e.mark);
    closes[i] = closeLen[i].sort((a, b) => a.len - b.len || rank(b.mark) - rank(a.mark)).map((e) => e.mark);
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
