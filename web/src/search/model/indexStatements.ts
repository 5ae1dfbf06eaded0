// The index's tables, and the statements that bring one document's rows up to date.
// Each document row keeps a digest of the sentences indexed for it, so a document
// whose record changed but whose text did not (an edit time, an index image saved
// before the last writes) costs one row, not all of its sentences again.
import type { LocalDocumentRecord } from "../../storage/localStores";
import type { BindValue } from "./workerProtocol";

export const SCHEMA_VERSION = 3;

export interface Statement {
  sql: string;
  bind?: BindValue[];
}

export const SCHEMA_SQL = [
  `CREATE TABLE IF NOT EXISTS documents (publicID TEXT PRIMARY KEY, title TEXT NOT NULL,
     emojiIcon TEXT NOT NULL DEFAULT '', updatedAt TEXT NOT NULL, contentKey TEXT NOT NULL DEFAULT '')`,
  `CREATE VIRTUAL TABLE IF NOT EXISTS document_chunks_fts USING fts5(content, content_type UNINDEXED,
     publicID UNINDEXED, chunk_index UNINDEXED)`,
];

/**
 * Version 2 had no digest: the column starts empty, which matches no digest, so a
 * document is written in full once, the first time its record differs from its row.
 */
export const UPGRADE_FROM_2_SQL = ["ALTER TABLE documents ADD COLUMN contentKey TEXT NOT NULL DEFAULT ''"];

export interface IndexedDocument {
  title: string;
  emojiIcon: string;
  updatedAt: string;
  contentKey: string;
}

export const INDEXED_DOCUMENTS_SQL = "SELECT publicID, title, emojiIcon, updatedAt, contentKey FROM documents";
export const INDEXED_DOCUMENT_SQL = `${INDEXED_DOCUMENTS_SQL} WHERE publicID = ?`;

export function indexedRow(row: unknown): [string, IndexedDocument] {
  const [publicID, title, emojiIcon, updatedAt, contentKey] = row as string[];
  return [publicID, { title, emojiIcon, updatedAt, contentKey }];
}

const UPSERT_DOCUMENT = "INSERT OR REPLACE INTO documents (publicID, title, emojiIcon, updatedAt, contentKey) VALUES (?, ?, ?, ?, ?)";
const DELETE_CHUNKS = "DELETE FROM document_chunks_fts WHERE publicID = ?";
const DELETE_TITLE = "DELETE FROM document_chunks_fts WHERE publicID = ? AND content_type = 'title'";
const INSERT_TITLE = "INSERT INTO document_chunks_fts (content, content_type, publicID, chunk_index) VALUES (?, 'title', ?, 0)";
// All of a document's sentences in one statement, from one JSON array: a statement
// per sentence made a long document thousands of round trips to the worker.
const INSERT_SENTENCES = `INSERT INTO document_chunks_fts (content, content_type, publicID, chunk_index)
  SELECT value, 'content', ?, key + 1 FROM json_each(?)`;

async function digest(text: string): Promise<string> {
  const bytes = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * What makes the index hold `record` and `sentences`, given its row `indexed` (null:
 * none); nothing when it already does. A document without a row has no sentences
 * either (a row and its sentences are written and removed in one transaction), so
 * only a changed text pays for deleting the old ones, a scan of the sentence table.
 */
export async function documentStatements(record: LocalDocumentRecord, sentences: string[], indexed: IndexedDocument | null): Promise<Statement[]> {
  const id = record.publicID;
  const title = record.title ?? "";
  const emojiIcon = record.emojiIcon ?? "";
  const json = JSON.stringify(sentences);
  const contentKey = await digest(json);
  const row: Statement = { sql: UPSERT_DOCUMENT, bind: [id, title, emojiIcon, record.updatedAt, contentKey] };
  const titleRow: Statement[] = title.trim() === "" ? [] : [{ sql: INSERT_TITLE, bind: [title, id] }];
  if (indexed && indexed.contentKey === contentKey) {
    const same = indexed.title === title && indexed.emojiIcon === emojiIcon && indexed.updatedAt === record.updatedAt;
    if (same) return [];
    return indexed.title === title ? [row] : [row, { sql: DELETE_TITLE, bind: [id] }, ...titleRow];
  }
  return [
    row,
    ...(indexed ? [{ sql: DELETE_CHUNKS, bind: [id] }] : []),
    ...titleRow,
    ...(sentences.length > 0 ? [{ sql: INSERT_SENTENCES, bind: [id, json] }] : []),
  ];
}

export function removeStatements(publicID: string): Statement[] {
  return [
    { sql: DELETE_CHUNKS, bind: [publicID] },
    { sql: "DELETE FROM documents WHERE publicID = ?", bind: [publicID] },
  ];
}
