import type { Node as PMNode } from "prosemirror-model";
import { convertTextNodesToMarkdown, type InlineOptions } from "./inlineMarkdown";
import { inlineNodes } from "./markRuns";
import { escapeInlineText, linkDestination, linkTitle } from "./markdownEscape";

const nonBlank = (s: unknown): s is string => typeof s === "string" && s.trim() !== "";

export function inlineMarkdown(block: PMNode, options?: InlineOptions): string {
  return convertTextNodesToMarkdown(inlineNodes(block), options);
}

/** A heading's text: a closing run of "#" would be read as the heading's optional closing sequence. */
function headingText(node: PMNode): string {
  return inlineMarkdown(node).replace(/(?<!\\)#(?=#*$)/, "\\#");
}

/** A fence longer than any backtick fence inside the code. */
export function codeFence(text: string): string {
  const inner = (text.match(/^ {0,3}`{3,}/gm) ?? []).map((f) => f.trim().length);
  return "`".repeat(Math.max(3, ...inner.map((n) => n + 1)));
}

/** The ordered-list marker of the item at `index`: numbering goes on from the list's start. */
export function orderedMarker(list: PMNode, index: number): string {
  return `${(list.attrs.order ?? 1) + index}. `;
}

function indent(text: string, prefix: string): string {
  return text
    .split("\n")
    .map((line) => prefix + line)
    .join("\n");
}

function imageMarkdown(node: PMNode): string {
  const { alt, src, title } = node.attrs;
  const text = escapeInlineText(alt ?? "", false);
  return nonBlank(title) ? `![${text}](${linkDestination(src ?? "")} ${linkTitle(title)})` : `![${text}](${linkDestination(src ?? "")})`;
}

/** Text of one table cell: its blocks' Markdown joined by a space, on one line. */
export function cellMarkdown(cell: PMNode): string {
  const parts: string[] = [];
  cell.forEach((child) => parts.push(child.type.name === "paragraph" ? inlineMarkdown(child, { table: true }) : blockToMarkdown(child)));
  return parts.join(" ").replace(/\n/g, " ").trim();
}

export function tableRowMarkdown(cells: readonly string[]): string {
  return `| ${cells.join(" | ")} |`;
}

export function tableSeparatorMarkdown(headerCells: readonly string[]): string {
  return tableRowMarkdown(headerCells.map((c) => "-".repeat(Math.max(1, c.length))));
}

function rowCells(row: PMNode): string[] {
  const cells: string[] = [];
  row.forEach((cell) => cells.push(cellMarkdown(cell)));
  return cells;
}

/**
 * An item: marker, checkbox, first paragraph on the first line, then every
 * further child on indented lines. A paragraph under a paragraph is set off by
 * a blank line, or it would read back as part of the one before.
 */
function listItemMarkdown(item: PMNode, marker: string): string {
  const children: PMNode[] = [];
  item.forEach((child) => children.push(child));
  let head = marker;
  let i = 0;
  if (children[0]?.type.name === "checkbox") head += blockToMarkdown(children[i++]) + " ";
  if (children[i]?.type.name === "paragraph") head += blockToMarkdown(children[i++]);
  // Content under an item is indented to the item's text, as Markdown reads it.
  const pad = " ".repeat(marker.length);
  const lines = [head];
  for (; i < children.length; i++) {
    if (children[i].type.name === "paragraph") lines.push("");
    lines.push(indent(blockToMarkdown(children[i]), pad));
  }
  return lines.join("\n");
}

/** Markdown of one block (or a whole document / comment body). */
export function blockToMarkdown(node: PMNode): string {
  switch (node.type.name) {
    case "doc":
    case "commentRoot": {
      const parts: string[] = [];
      node.forEach((child) => parts.push(blockToMarkdown(child)));
      return parts.join("\n");
    }
    case "title":
      return "# " + headingText(node);
    case "heading":
      return "#".repeat(node.attrs.level + 1) + " " + headingText(node);
    case "paragraph":
      return inlineMarkdown(node);
    case "blockquote":
    case "prompt": {
      const parts: string[] = [];
      node.forEach((child) => parts.push(blockToMarkdown(child)));
      return indent(parts.join("\n\n"), "> ");
    }
    case "horizontalRule":
      return "---";
    case "codeBlock": {
      const fence = codeFence(node.textContent);
      return fence + (node.attrs.language ?? "") + "\n" + node.textContent + "\n" + fence;
    }
    case "image":
      return imageMarkdown(node);
    case "hardBreak":
      return "<br>";
    case "checkbox":
      return node.attrs.checked ? "[x]" : "[ ]";
    case "bulletList":
    case "orderedList": {
      const items: string[] = [];
      node.forEach((item, _o, k) => items.push(listItemMarkdown(item, node.type.name === "bulletList" ? "- " : orderedMarker(node, k))));
      return items.join("\n");
    }
    case "listItem":
      return listItemMarkdown(node, "- ");
    case "table": {
      const rows: string[][] = [];
      node.forEach((row) => rows.push(rowCells(row)));
      if (rows.length === 0) return "";
      const lines = [tableRowMarkdown(rows[0]), tableSeparatorMarkdown(rows[0]), ...rows.slice(1).map(tableRowMarkdown)];
      return lines.join("\n");
    }
    case "table_row":
      return tableRowMarkdown(rowCells(node));
    case "table_cell":
    case "table_header":
      return cellMarkdown(node);
    case "text":
      return convertTextNodesToMarkdown([node]);
    default:
      return node.textContent;
  }
}
