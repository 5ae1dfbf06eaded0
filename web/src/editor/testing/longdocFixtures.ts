// Variants of the benchmark document (bigDoc) for the long-document benchmark.
import type { Node as PMNode } from "prosemirror-model";
import { docSchema } from "../../document";

const N = docSchema.nodes;

/**
 * Every heading at level 2, except the second one, which becomes level 1:
 * folding it hides everything after it (a long document's usual shape: one big
 * part) and leaves a short section above it to type in; folding a level-2
 * heading hides its short section.
 */
export function withFoldOutline(doc: PMNode): PMNode {
  let headings = 0;
  const blocks: PMNode[] = [];
  doc.forEach((b) => {
    if (b.type !== N.heading) return void blocks.push(b);
    blocks.push(N.heading.create({ ...b.attrs, level: ++headings === 2 ? 1 : 2 }, b.content));
  });
  return doc.type.create(doc.attrs, blocks);
}

/** `threads` comment marks over the whole text of plain paragraphs spread evenly over the document, with their ids. */
export function withCommentMarks(doc: PMNode, threads: number): { doc: PMNode; ids: string[] } {
  const plain = (b: PMNode) => b.type === N.paragraph && b.childCount === 1 && b.firstChild!.marks.length === 0;
  const candidates: number[] = [];
  doc.forEach((b, _pos, i) => {
    if (plain(b)) candidates.push(i);
  });
  if (candidates.length < threads) throw new Error(`only ${candidates.length} plain paragraphs for ${threads} threads`);
  const chosen = new Map<number, string>();
  for (let k = 0; k < threads; k++) chosen.set(candidates[Math.floor((k * candidates.length) / threads)], crypto.randomUUID());
  const blocks: PMNode[] = [];
  doc.forEach((b, _pos, i) => {
    const id = chosen.get(i);
    if (!id) return void blocks.push(b);
    const mark = docSchema.marks.comment.create({ commentId: id });
    blocks.push(b.type.create(b.attrs, docSchema.text(b.textContent, [mark])));
  });
  return { doc: doc.type.create(doc.attrs, blocks), ids: [...chosen.values()] };
}
