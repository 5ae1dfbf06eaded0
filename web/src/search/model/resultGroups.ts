// Turns a flat hit list into what the search box shows: one group per document in
// order of its best hit, the title hit apart, its content hits (the header's
// popup shows at most three; the dashboard list all of them).
import type { SearchResult } from "./searchQuery";

const CONTENT_HITS_PER_GROUP = 3;

export interface ResultGroup {
  publicID: string;
  emojiIcon: string;
  title: string;
  titleHit: SearchResult | null;
  contentHits: SearchResult[];
}

export function groupResults(results: SearchResult[], excludeDocumentId?: string, contentHitLimit = CONTENT_HITS_PER_GROUP): ResultGroup[] {
  const groups = new Map<string, ResultGroup & { best: number }>();
  for (const r of [...results].sort((a, b) => a.__position - b.__position)) {
    if (r.documentId === excludeDocumentId) continue;
    let g = groups.get(r.documentId);
    if (!g) {
      g = {
        publicID: r.documentId,
        emojiIcon: r.documents?.emojiIcon ?? "",
        title: r.documents?.title ?? "",
        titleHit: null,
        contentHits: [],
        best: r.__position,
      };
      groups.set(r.documentId, g);
    }
    if (r.contentType === "title") g.titleHit ??= r;
    else if (g.contentHits.length < contentHitLimit) g.contentHits.push(r);
  }
  return [...groups.values()].sort((a, b) => a.best - b.best).map(({ best: _best, ...g }) => g);
}

/** Content hits in reading order: their place in the document, the rank where that is unknown. */
export function inDocumentOrder(hits: SearchResult[]): SearchResult[] {
  return [...hits].sort((a, b) => (a.documentPosition ?? a.__position) - (b.documentPosition ?? b.__position) || a.__position - b.__position);
}

type SnippetPart = { text: string; marked: boolean };

function unescape(text: string): string {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&");
}

/** Splits a highlighted snippet into plain and marked runs, as text (never as HTML). */
export function snippetParts(value: string): SnippetPart[] {
  const parts: SnippetPart[] = [];
  let marked = false;
  for (const token of value.split(/(<mark>|<\/mark>)/)) {
    if (token === "<mark>") marked = true;
    else if (token === "</mark>") marked = false;
    else if (token !== "") parts.push({ text: unescape(token), marked });
  }
  return parts;
}

/** Where the snippet sits in its chunk decides where the ellipses go. */
export function ellipses(snippetText: string, content: string): { before: boolean; after: boolean } {
  const s = snippetText.trim();
  const c = content.trim();
  if (s === c) return { before: false, after: false };
  if (c.startsWith(s)) return { before: false, after: true };
  if (c.endsWith(s)) return { before: true, after: false };
  return { before: true, after: true };
}
