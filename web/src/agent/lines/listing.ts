import type { Node as PMNode } from "prosemirror-model";
import { blockToMarkdown, cellMarkdown, inlineMarkdown, tableRowMarkdown, tableSeparatorMarkdown } from "../../document";
import { itemParagraph, isListNode, walkListItems } from "./lineMap";

const oneLine = (s: string) => s.replace(/\n/g, " ");

/**
 * The numbered line listing of a document ("<n> | <text>" per line), numbered
 * exactly like `buildLineMap`. Throws on marks the Markdown cannot express.
 */
export function renderLineListing(doc: PMNode): string {
  const out: string[] = [];
  let n = 0;

  doc.forEach((block) => {
    const name = block.type.name;
    if (isListNode(block)) {
      walkListItems(block, 0, 0, (item, _p, depth, k, list) => {
        const para = itemParagraph(item);
        if (!para) return;
        const marker = list.type.name === "bulletList" ? "- " : `${k + 1}. `;
        const box = item.firstChild!.type.name === "checkbox" ? (item.firstChild!.attrs.checked ? "[x] " : "[ ] ") : "";
        out.push(`${n++} | ${"  ".repeat(depth)}${marker}${box}${oneLine(inlineMarkdown(para))}`);
      });
    } else if (name === "table") {
      block.forEach((row, _o, r) => {
        const cells: string[] = [];
        row.forEach((cell) => cells.push(cellMarkdown(cell)));
        out.push(`${n} | ${tableRowMarkdown(cells)}`);
        if (r === 0) out.push(`${n} | ${tableSeparatorMarkdown(cells)}`);
        n++;
      });
    } else if (name === "codeBlock") {
      out.push(`  | \`\`\`${block.attrs.language ?? ""}`);
      for (const line of block.textContent.split("\n")) out.push(`${n++} | ${line}`);
      out.push("  | ```");
    } else if (name === "blockquote") {
      for (const line of blockToMarkdown(block).split("\n")) out.push(`${n} | ${line}`);
      n++;
    } else {
      out.push(`${n++} | ${oneLine(blockToMarkdown(block))}`);
    }
  });
  return out.join("\n").trim();
}
