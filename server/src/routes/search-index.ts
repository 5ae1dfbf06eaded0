// The stand-in's search collections over SQLite FTS5: "document_chunks" (a title
// chunk and one chunk per sentence of each document) and "documents". A document is
// re-indexed lazily when its record or its CRDT state changed since the last search.
import * as Y from "yjs";
import type { Db } from "../db.ts";
import type { DocumentRow } from "./documents-store.ts";
import { syncHub } from "./sync-hub.ts";

const TEXT_BLOCKS = new Set(["title", "paragraph", "heading", "codeBlock"]);

export function ensureSearchSchema(db: Db): void {
  db.exec(`
    CREATE VIRTUAL TABLE IF NOT EXISTS search_chunks USING fts5(
      content, content_type UNINDEXED, document_id UNINDEXED, position UNINDEXED);
    CREATE VIRTUAL TABLE IF NOT EXISTS search_documents USING fts5(title, text_content, public_id);
    CREATE TABLE IF NOT EXISTS search_indexed (public_id TEXT PRIMARY KEY, fingerprint TEXT NOT NULL);`);
}

function textOf(el: Y.XmlElement): string {
  let out = "";
  for (const child of el.toArray()) {
    if (child instanceof Y.XmlText) {
      for (const op of child.toDelta() as { insert: unknown }[]) if (typeof op.insert === "string") out += op.insert;
    } else if (child instanceof Y.XmlElement && !TEXT_BLOCKS.has(child.nodeName)) out += ` ${textOf(child)}`;
  }
  return out;
}

function blockTexts(node: Y.XmlElement | Y.XmlFragment, out: string[]): void {
  for (const child of node.toArray()) {
    if (!(child instanceof Y.XmlElement)) continue;
    if (TEXT_BLOCKS.has(child.nodeName)) {
      if (child.nodeName !== "title") out.push(textOf(child));
    } else blockTexts(child, out);
  }
}

/** Sentences of the stored content: a simple split, good enough for the stand-in. */
export function sentencesOf(doc: Y.Doc): string[] {
  const texts: string[] = [];
  blockTexts(doc.getXmlFragment("prosemirror"), texts);
  return texts
    .flatMap((t) => t.split(/(?<=[.!?])\s+/))
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

function fingerprint(db: Db, row: DocumentRow): string {
  const store = syncHub(db).store;
  const vector = store.hasState(row.public_id) ? Buffer.from(store.stateVector(row.public_id)).toString("base64") : "";
  return `${row.updated_at}|${row.title}|${vector}`;
}

export function refreshIndex(db: Db, rows: DocumentRow[]): void {
  ensureSearchSchema(db);
  const known = db.prepare("SELECT fingerprint FROM search_indexed WHERE public_id = ?");
  const store = syncHub(db).store;
  const stale = rows.filter((r) => (known.get(r.public_id) as { fingerprint: string } | undefined)?.fingerprint !== fingerprint(db, r));
  if (stale.length === 0) return;
  const delChunks = db.prepare("DELETE FROM search_chunks WHERE document_id = ?");
  const delDoc = db.prepare("DELETE FROM search_documents WHERE public_id = ?");
  const addChunk = db.prepare("INSERT INTO search_chunks (content, content_type, document_id, position) VALUES (?, ?, ?, ?)");
  const addDoc = db.prepare("INSERT INTO search_documents (title, text_content, public_id) VALUES (?, ?, ?)");
  const mark = db.prepare("INSERT OR REPLACE INTO search_indexed (public_id, fingerprint) VALUES (?, ?)");
  db.transaction(() => {
    for (const r of stale) {
      const sentences = store.hasState(r.public_id) ? sentencesOf(store.getDoc(r.public_id)) : [];
      delChunks.run(r.public_id);
      delDoc.run(r.public_id);
      if (r.title.trim() !== "") addChunk.run(r.title, "title", r.public_id, 0);
      sentences.forEach((s, i) => addChunk.run(s, "content", r.public_id, i + 1));
      addDoc.run(r.title, sentences.join(" "), r.public_id);
      mark.run(r.public_id, fingerprint(db, r));
    }
  })();
}
