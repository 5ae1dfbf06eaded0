// Query building and row shaping for the local index. Shared result shape with the
// cloud search so the search boxes do not care where hits come from.

import type { SearchResult } from "../../records/types";

export type { SearchResult };

const MAX_ROWS = 200;
const MAX_HITS_PER_DOCUMENT = 4;
const MAX_RESULTS = 50;

export const SEARCH_SQL = `SELECT document_chunks_fts.content, document_chunks_fts.content_type,
  document_chunks_fts.publicID, document_chunks_fts.chunk_index,
  snippet(document_chunks_fts, 0, '<mark>', '</mark>', '', 32) AS snippet,
  bm25(document_chunks_fts) * (CASE WHEN document_chunks_fts.content_type = 'title' THEN 5.0 ELSE 1.0 END) AS score,
  documents.title, documents.emojiIcon, documents.updatedAt
FROM document_chunks_fts JOIN documents ON documents.publicID = document_chunks_fts.publicID
WHERE document_chunks_fts MATCH ?
ORDER BY CASE WHEN document_chunks_fts.content_type = 'title' THEN 0 ELSE 1 END, score ASC
LIMIT ${MAX_ROWS}`;

/** Every term must match, as a literal prefix: quotes inside a term are doubled. */
export function buildMatchExpression(query: string): string {
  return query
    .split(/\s+/)
    .filter((t) => t !== "")
    .map((t) => `"${t.replace(/"/g, '""')}"*`)
    .join(" ");
}

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** Escapes the snippet except for the highlight tags SQLite put in. */
function escapeSnippet(snippet: string): string {
  return snippet
    .split(/(<mark>|<\/mark>)/)
    .map((part) => (part === "<mark>" || part === "</mark>" ? part : escapeHtml(part)))
    .join("");
}

type Row = [string, string, string, number, string, number, string, string, string];

export function rowsToResults(rows: unknown[], query: string): SearchResult[] {
  const matchedWords = query
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== "");
  const perDocument = new Map<string, number>();
  const results: SearchResult[] = [];
  for (const raw of rows as Row[]) {
    if (results.length >= MAX_RESULTS) break;
    const [content, contentType, publicID, chunkIndex, snippet, , title, emojiIcon, updatedAt] = raw;
    const n = perDocument.get(publicID) ?? 0;
    if (n >= MAX_HITS_PER_DOCUMENT) continue;
    perDocument.set(publicID, n + 1);
    results.push({
      documentId: publicID,
      documents: { publicID, title, emojiIcon: emojiIcon ?? "", updatedAt },
      contentType: contentType === "title" ? "title" : "content",
      content,
      __position: results.length,
      ...(chunkIndex !== null && chunkIndex !== undefined && Number.isFinite(Number(chunkIndex)) ? { documentPosition: Number(chunkIndex) } : {}),
      _highlightResult: { content: { matchedWords, value: escapeSnippet(snippet ?? "") } },
    });
  }
  return results;
}
