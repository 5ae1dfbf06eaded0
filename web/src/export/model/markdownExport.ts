// Markdown of a whole document for export: blocks apart by a blank line so any
// Markdown reader keeps them apart, every child of a list item written (nested
// lists indented under their item), images pointing where the caller says.
import type { Node as PMNode } from "prosemirror-model";
import { blockToMarkdown } from "../../document/render/markdown";

type ImageTarget = (src: string) => string;

function indentLines(text: string, prefix: string): string {
  return text
    .split("\n")
    .map((line) => (line === "" ? "" : prefix + line))
    .join("\n");
}

function imageLine(node: PMNode, target: ImageTarget): string {
  const { alt, src } = node.attrs as { alt: string | null; src: string };
  return `![${alt ?? ""}](${target(src)})`;
}

function listMarkdown(list: PMNode, target: ImageTarget): string {
  const items: string[] = [];
  list.forEach((item, _o, k) => {
    const marker = list.type.name === "orderedList" ? `${(list.attrs.order ?? 1) + k}. ` : "- ";
    const pad = " ".repeat(marker.length);
    const parts: string[] = [];
    let checkbox = "";
    item.forEach((child) => {
      if (child.type.name === "checkbox") checkbox = child.attrs.checked ? "[x] " : "[ ] ";
      else parts.push(blockMarkdown(child, target));
    });
    const [first = "", ...rest] = parts;
    let out = marker + checkbox + indentLines(first, pad).slice(pad.length);
    for (const part of rest) out += "\n" + indentLines(part, pad);
    items.push(out);
  });
  return items.join("\n");
}

function blockMarkdown(node: PMNode, target: ImageTarget): string {
  switch (node.type.name) {
    case "image":
      return imageLine(node, target);
    case "bulletList":
    case "orderedList":
      return listMarkdown(node, target);
    case "blockquote":
    case "prompt": {
      const parts: string[] = [];
      node.forEach((child) => parts.push(blockMarkdown(child, target)));
      return parts
        .join("\n\n")
        .split("\n")
        .map((line) => (line === "" ? ">" : "> " + line))
        .join("\n");
    }
    default:
      return blockToMarkdown(node);
  }
}

export function documentMarkdown(doc: PMNode, target: ImageTarget = (s) => s): string {
  const blocks: string[] = [];
  doc.forEach((child) => blocks.push(blockMarkdown(child, target)));
  return blocks.join("\n\n") + "\n";
}
