import { Fragment, type Node as PMNode, type NodeType, type Schema } from "prosemirror-model";
import type { EditorState, Transaction } from "prosemirror-state";
import {
  type ValidationFailure,
  docSchema,
  htmlToContent,
  inlineMarkdownToHtml,
  markdownToHtml,
  normalizeTransaction,
  splitPipeRow,
  validateDoc,
} from "../../document";
import { errorText } from "../result";
import { dispatchAgent, type EditorViewLike } from "./context";

export const EMPTY_PARAGRAPH_HTML = "<p></p>";
export const ONLY_CONTENT = "Cannot delete the only remaining content in the document.";
// A list item line takes the items of lists; blocks beside them would have no
// place in the list, and dropping them would lose what the agent wrote.
export const MIXED_LIST_CONTENT = "Cannot put lists and other blocks together at a list item line. Insert the other blocks at a line outside the list.";

/** Replaces only the range where `next` differs from the transaction's current document. */
export function replaceWithDiff(tr: Transaction, next: PMNode): Transaction {
  const current = tr.doc;
  const start = current.content.findDiffStart(next.content);
  if (start == null) return tr;
  const end = current.content.findDiffEnd(next.content)!;
  let { a: endA, b: endB } = end;
  // The two ends can overlap when the change is a repeat of its neighbour.
  const overlap = start - Math.min(endA, endB);
  if (overlap > 0) {
    endA += overlap;
    endB += overlap;
  }
  return tr.replace(start, endA, next.slice(start, endB));
}

/** Markdown when the format is "md"; anything else is the HTML subset. */
export function parseMarkup(markup: string, format: unknown, firstLine: boolean, schema: Schema = docSchema): { nodes: PMNode[] } | { error: string } {
  try {
    const html = format === "md" ? markdownToHtml(dedentListLine(markup)) : markup;
    return { nodes: htmlToContent(html, schema, firstLine) };
  } catch (e) {
    const message = errorText(e);
    return { error: message ? `Failed to deserialize HTML: ${message}` : "Failed to deserialize HTML" };
  }
}

/**
 * A nested item's line is listed indented by its depth; written back alone,
 * four spaces would make it a code block. A markup that starts with an
 * indented list item is taken relative to that item.
 */
function dedentListLine(markup: string): string {
  const m = /^( +)(?:[-*+]|\d{1,9}[.)])(?: |$)/.exec(markup.replace(/^(?:[ \t]*\n)+/, ""));
  if (!m) return markup;
  const lines = markup.split("\n");
  const common = Math.min(...lines.filter((l) => l.trim()).map((l) => l.length - l.trimStart().length));
  return common > 0 ? lines.map((l) => l.slice(Math.min(common, l.length - l.trimStart().length))).join("\n") : markup;
}

export function isBlank(markup: unknown): boolean {
  return typeof markup !== "string" || markup.trim() === "";
}

/** Position just before top-level block `index` (the end of the document when index = childCount). */
export function blockStart(doc: PMNode, index: number): number {
  let pos = 0;
  for (let i = 0; i < index && i < doc.childCount; i++) pos += doc.child(i).nodeSize;
  return pos;
}

export function validationFailureText(doc: PMNode): string | null {
  return failureText(validateDoc(doc));
}

export function failureText(failure: ValidationFailure | null): string | null {
  if (!failure) return null;
  return failure.message ? `Document validation failed: ${failure.message}` : "Document validation failed";
}

/** Dispatches the list repair as its own agent transaction; returns a failure text if the schema check fails. */
export function normalizeView(view: EditorViewLike, skipSchemaCheck = false): string | null {
  try {
    const tr = normalizeTransaction(view.state, skipSchemaCheck);
    if (tr.docChanged) dispatchAgent(view, tr);
    return null;
  } catch (e) {
    return errorText(e);
  }
}

/** Inserts content at line 0: a leading title replaces the title's content, the rest goes right after it. */
export function insertAtTitle(state: EditorState, nodes: PMNode[]) {
  const tr = state.tr;
  const title = tr.doc.firstChild!;
  let rest = nodes;
  if (nodes.length > 0 && nodes[0].type.name === "title") {
    tr.replaceWith(1, title.nodeSize - 1, nodes[0].content);
    rest = nodes.slice(1);
  }
  if (rest.length) tr.insert(tr.doc.firstChild!.nodeSize, Fragment.fromArray(rest));
  return tr;
}

/**
 * A pipe row: trimmed, it starts and ends with "|" and its cells are not all
 * empty or hyphens (which would be a separator row).
 */
export function isPipeRow(markup: string): boolean {
  const t = markup.trim();
  if (t.length < 2 || !t.startsWith("|") || !t.endsWith("|")) return false;
  return !splitPipeRow(t).every((c) => /^-*$/.test(c));
}

/**
 * The paragraph of one pipe cell. The listing writes cells as inline
 * Markdown, so with the "md" format cell text is read back as inline Markdown
 * (bold or a link in a cell survive an edit of the row); otherwise, or when
 * the text does not parse, it is taken literally.
 */
function cellParagraph(text: string, format: unknown): PMNode {
  const p = docSchema.nodes.paragraph;
  if (!text) return p.create();
  if (format === "md") {
    try {
      const [node, ...rest] = htmlToContent(`<p>${inlineMarkdownToHtml(text)}</p>`, docSchema, false);
      if (node && rest.length === 0 && node.type === p) return node;
    } catch {
      // fall through to literal text
    }
  }
  return p.create(null, docSchema.text(text));
}

/** A table row with one cell of `cellType` per pipe cell, each holding a paragraph with that text. */
export function buildPipeRow(markup: string, cellType: NodeType, format: unknown): PMNode {
  const cells = splitPipeRow(markup.trim()).map((text) => cellType.create(null, cellParagraph(text, format)));
  return docSchema.nodes.table_row.create(null, cells);
}

// Attributes the Markdown and HTML the agent reads never show. When a line is
// written back as the same kind of node, they are taken over from the node it
// replaces, so reading a line and writing it back leaves the document as it was
// (a heading keeps its anchor id, an image its size and upload state).
const HIDDEN_ATTRS: Record<string, string[]> = {
  title: ["textContentHash", "spellCheckId"],
  paragraph: ["textContentHash", "spellCheckId"],
  heading: ["publicId", "textContentHash", "spellCheckId"],
  image: ["loaded", "aspectRatio", "width", "imageId"],
};

export function keepHiddenAttrs(oldNodes: readonly PMNode[], newNodes: readonly PMNode[]): PMNode[] {
  return newNodes.map((node, i) => {
    const old = oldNodes[i];
    const keys = HIDDEN_ATTRS[node.type.name];
    if (!old || !keys || old.type.name !== node.type.name) return node;
    if (node.type.name === "image" && old.attrs.src !== node.attrs.src) return node;
    const attrs = { ...node.attrs };
    for (const k of keys) attrs[k] = old.attrs[k];
    return node.type.create(attrs, node.content, node.marks);
  });
}

/** The top-level children of `doc` between two positions on block boundaries. */
export function blocksBetween(doc: PMNode, from: number, to: number): PMNode[] {
  const out: PMNode[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (pos >= from && pos + node.nodeSize <= to) out.push(node);
    return false;
  });
  return out;
}
