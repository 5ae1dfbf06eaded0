// Comments in an export: the commented text stays as it is and gets a footnote
// holding the thread's text, so a reader of the file sees what was said. A comment
// whose thread is gone leaves no trace (no dangling footnote reference).
import type { Node as PMNode } from "prosemirror-model";
import { Transform } from "prosemirror-transform";
import * as Y from "yjs";
import { readCommentBody } from "../../document/shared/commentBody";
import { COMMENT_KEYS, getCommentThreads } from "../../document/shared/layout";

function recordText(record: unknown): string {
  if (!(record instanceof Y.Map)) return "";
  const content = record.get(COMMENT_KEYS.content);
  if (typeof content === "string") return content.trim();
  if (content instanceof Y.XmlFragment) {
    try {
      return readCommentBody(content).textContent.trim();
    } catch {
      return "";
    }
  }
  return "";
}

/** The text of each comment thread by the id its marks carry. */
export function commentTexts(ydoc: Y.Doc): Map<string, string> {
  const out = new Map<string, string>();
  getCommentThreads(ydoc).forEach((thread, id) => {
    if (!(thread instanceof Y.Array)) return;
    const texts = thread
      .toArray()
      .map(recordText)
      .filter((t) => t !== "");
    if (texts.length > 0) out.set(id, texts.join(" — "));
  });
  return out;
}

/** The document without comment marks, a footnote reference after each commented run, and the footnotes. */
export function withCommentFootnotes(doc: PMNode, texts: Map<string, string>): { doc: PMNode; footnotes: string } {
  const ranges = new Map<string, { from: number; to: number }>();
  doc.descendants((node, pos) => {
    for (const mark of node.marks) {
      if (mark.type.name !== "comment") continue;
      const id = String(mark.attrs.commentId);
      const r = ranges.get(id);
      ranges.set(id, r ? { from: Math.min(r.from, pos), to: Math.max(r.to, pos + node.nodeSize) } : { from: pos, to: pos + node.nodeSize });
    }
  });
  if (ranges.size === 0) return { doc, footnotes: "" };
  const ordered = [...ranges.entries()].sort((a, b) => a[1].from - b[1].from);
  const numbers = new Map<string, number>();
  const notes: string[] = [];
  for (const [id] of ordered) {
    const text = texts.get(id);
    if (text === undefined) continue;
    numbers.set(id, notes.length + 1);
    notes.push(`[^${notes.length + 1}]: ${text.replace(/\s*\n\s*/g, " ")}`);
  }
  const tr = new Transform(doc);
  tr.removeMark(0, doc.content.size, doc.type.schema.marks.comment);
  for (const [id, { to }] of [...ordered].reverse()) {
    const n = numbers.get(id);
    if (n !== undefined) tr.insert(to, doc.type.schema.text(`[^${n}]`));
  }
  return { doc: tr.doc, footnotes: notes.join("\n") };
}

/** The document with its comment marks taken off: the text reads as if nobody had commented. */
export function withoutComments(doc: PMNode): PMNode {
  const tr = new Transform(doc);
  tr.removeMark(0, doc.content.size, doc.type.schema.marks.comment);
  return tr.doc;
}
