// Long documents of mixed top-level blocks for the line-operation benchmarks.
import type { Node as PMNode } from "prosemirror-model";
import { docSchema } from "../src/document";

const s = docSchema;
const text = (t: string, ...marks: string[]) =>
  s.text(
    t,
    marks.map((m) => s.marks[m].create()),
  );
const p = (...content: PMNode[]) => s.nodes.paragraph.create(null, content);
const li = (t: string) => s.nodes.listItem.create(null, p(text(t)));

function block(i: number): PMNode {
  switch (i % 8) {
    case 0:
      return s.nodes.heading.create({ level: 1 + (i % 3) }, text(`Section ${i}`));
    case 1:
      return p(text(`Paragraph ${i} has `), text("bold", "strong"), text(" and "), text("italic", "em"), text(" words in it."));
    case 2:
      return s.nodes.bulletList.create(null, [li(`item ${i}a`), li(`item ${i}b`), li(`item ${i}c`)]);
    case 3:
      return p(text(`Plain paragraph number ${i}, a little longer to look like prose in a real document.`));
    case 4:
      return s.nodes.table.create(
        null,
        [0, 1, 2].map((r) =>
          s.nodes.table_row.create(
            null,
            [0, 1].map((c) => (r === 0 ? s.nodes.table_header : s.nodes.table_cell).create(null, p(text(`r${r}c${c}`)))),
          ),
        ),
      );
    case 5:
      return s.nodes.codeBlock.create({ language: "ts" }, text(`const a${i} = 1;\nconst b${i} = 2;\nexport { a${i} };`));
    case 6:
      return s.nodes.orderedList.create(null, [li(`step ${i}`), li(`next ${i}`)]);
    default:
      return s.nodes.blockquote.create(null, p(text(`Quote ${i}`)));
  }
}

/** A document with a title and `blocks` top-level blocks; no two lists of one kind touch. */
export function mixedDocument(blocks: number): PMNode {
  const children: PMNode[] = [s.nodes.title.create(null, text("Benchmark"))];
  for (let i = 0; i < blocks; i++) children.push(block(i));
  return s.nodes.doc.create(null, children);
}
