// Sentences of a document as stored in its shared document: walks the "prosemirror"
// fragment directly (element names are the schema's node names), taking every
// child the Markdown rendering writes, so search finds what export shows.
import * as Y from "yjs";
import { splitSentences } from "./splitSentences";

const TEXT_BLOCKS = new Set(["paragraph", "heading", "title", "codeBlock"]);
const CONTAINERS = new Set(["blockquote", "prompt", "bulletList", "orderedList", "listItem", "table", "table_row", "table_cell", "table_header"]);

type Node = Y.XmlElement | Y.XmlText | Y.XmlHook;

function elements(node: Y.XmlElement | Y.XmlFragment): Node[] {
  return node.toArray() as Node[];
}

/** Text of an inline run; embedded inline nodes (hard breaks) contribute nothing. */
function textOf(node: Y.XmlElement): string {
  let out = "";
  for (const child of elements(node)) {
    if (child instanceof Y.XmlText) {
      for (const op of child.toDelta() as { insert: unknown }[]) if (typeof op.insert === "string") out += op.insert;
    }
  }
  return out;
}

function collect(node: Node, out: string[]): void {
  if (!(node instanceof Y.XmlElement)) return;
  const name = node.nodeName;
  if (TEXT_BLOCKS.has(name)) {
    for (const s of splitSentences(textOf(node))) if (s.trim() !== "") out.push(s);
  } else if (CONTAINERS.has(name)) {
    for (const c of elements(node)) collect(c, out);
  }
  // horizontalRule, image, checkbox, hardBreak: nothing to index.
}

export function sentencesOfFragment(fragment: Y.XmlFragment): string[] {
  const out: string[] = [];
  for (const child of elements(fragment)) collect(child, out);
  return out;
}
