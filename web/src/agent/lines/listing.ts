import type { Node as PMNode } from "prosemirror-model";
import { blockToMarkdown, cellMarkdown, codeFence, inlineMarkdown, orderedMarker, tableRowMarkdown, tableSeparatorMarkdown } from "../../document";
import { itemParagraph, isListNode, walkListItems } from "./lineMap";

const oneLine = (s: string) => s.replace(/\n/g, " ");

/** One line of a block's listing: numbered or not, and whether the number moves on after it. */
interface ListingLine {
  text: string;
  numbered: boolean;
  advance: boolean;
}

// A block's lines depend on the block alone (numbers are added when the
// listing is put together), and trees are immutable, so each block is
// rendered once however often a long document is read.
const rendered = new WeakMap<PMNode, readonly ListingLine[]>();

function blockLines(block: PMNode): readonly ListingLine[] {
  let lines = rendered.get(block);
  if (!lines) {
    lines = renderBlock(block);
    rendered.set(block, lines);
  }
  return lines;
}

function renderBlock(block: PMNode): ListingLine[] {
  const out: ListingLine[] = [];
  const line = (text: string, advance = true, numbered = true) => out.push({ text, numbered, advance });
  const name = block.type.name;
  if (isListNode(block)) {
    walkListItems(block, 0, 0, (item, _p, depth, k, list) => {
      const para = itemParagraph(item);
      if (!para) return;
      const indent = "  ".repeat(depth);
      const marker = list.type.name === "bulletList" ? "- " : orderedMarker(list, k);
      const box = item.firstChild!.type.name === "checkbox" ? (item.firstChild!.attrs.checked ? "[x] " : "[ ] ") : "";
      const more: PMNode[] = [];
      item.forEach((child) => {
        if (child !== para && child.type.name === "paragraph") more.push(child);
      });
      // Further paragraphs of the item belong to its line: shown under it,
      // set off by a blank line, so rewriting the line rewrites them too.
      line(`${indent}${marker}${box}${oneLine(inlineMarkdown(para))}`, more.length === 0);
      more.forEach((p, i) => {
        line("", false);
        line(`${indent}  ${oneLine(inlineMarkdown(p))}`, i === more.length - 1);
      });
    });
  } else if (name === "table") {
    block.forEach((row, _o, r) => {
      const cells: string[] = [];
      row.forEach((cell) => cells.push(cellMarkdown(cell)));
      line(tableRowMarkdown(cells), r !== 0);
      if (r === 0) line(tableSeparatorMarkdown(cells));
    });
  } else if (name === "codeBlock") {
    const fence = codeFence(block.textContent);
    line(`${fence}${block.attrs.language ?? ""}`, false, false);
    for (const text of block.textContent.split("\n")) line(text);
    line(fence, false, false);
  } else if (name === "blockquote") {
    const texts = blockToMarkdown(block).split("\n");
    texts.forEach((text, i) => line(text, i === texts.length - 1));
  } else {
    line(oneLine(blockToMarkdown(block)));
  }
  return out;
}

/**
 * The numbered line listing of a document ("<n> | <text>" per line), numbered
 * exactly like `buildLineMap`. Throws on marks the Markdown cannot express.
 */
export function renderLineListing(doc: PMNode): string {
  const out: string[] = [];
  let n = 0;
  doc.forEach((block) => {
    for (const line of blockLines(block)) {
      out.push(line.numbered ? `${n} | ${line.text}` : `  | ${line.text}`);
      if (line.advance) n++;
    }
  });
  return out.join("\n").trim();
}

/** The listing's texts grouped by top-level block, without numbers: what writing the whole listing back writes. */
export function listingBlocks(doc: PMNode): string[][] {
  const out: string[][] = [];
  doc.forEach((block) => out.push(blockLines(block).map((l) => l.text)));
  return out;
}
