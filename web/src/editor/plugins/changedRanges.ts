import type { Node as PMNode } from "prosemirror-model";
import type { Transaction } from "prosemirror-state";

/** The spans of the new document a transaction touched, merged. */
export function changedRanges(tr: Transaction): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  tr.mapping.maps.forEach((map, i) => {
    const later = tr.mapping.slice(i + 1);
    map.forEach((_a, _b, start, end) => {
      out.push({ from: later.map(start, -1), to: later.map(end, 1) });
    });
  });
  out.sort((a, b) => a.from - b.from);
  const merged: { from: number; to: number }[] = [];
  for (const r of out) {
    const last = merged[merged.length - 1];
    if (last && r.from <= last.to) last.to = Math.max(last.to, r.to);
    else merged.push({ ...r });
  }
  return merged;
}

/** The top-level child index range covering [from, to] of a document. */
export function topLevelSpan(doc: PMNode, from: number, to: number): { start: number; end: number; pos: number } {
  const a = doc.resolve(Math.max(0, Math.min(from, doc.content.size)));
  const b = doc.resolve(Math.max(0, Math.min(to, doc.content.size)));
  const start = Math.max(0, a.index(0) - (a.depth === 0 && a.index(0) > 0 ? 1 : 0));
  const end = Math.min(doc.childCount, b.indexAfter(0) + (b.depth === 0 ? 1 : 0));
  // The position of child `start`, without walking the children before it.
  let pos: number;
  if (a.depth > 0) pos = a.before(1);
  else pos = start === a.index(0) ? a.pos : a.pos - doc.child(start).nodeSize;
  return { start, end, pos };
}
