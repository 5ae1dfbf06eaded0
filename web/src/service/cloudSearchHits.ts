// Runs one query against the cloud search client and shapes the hits like the
// local index's, so one list and one popup show either.
import { createCloudSearchClient } from "./cloudSearch";
import type { SearchResult } from "../search/model/searchQuery";

type Client = ReturnType<typeof createCloudSearchClient>;

interface RawHit {
  documentId?: string;
  documents?: Partial<SearchResult["documents"]>;
  contentType?: string;
  content?: string;
  __position?: number;
  documentPosition?: number;
  _highlightResult?: { content?: { value?: string; matchedWords?: string[] } };
}

function shapeCloudHits(hits: RawHit[]): SearchResult[] {
  return hits
    .filter((h) => typeof h.documentId === "string")
    .map((h, i) => ({
      documentId: String(h.documentId),
      documents: {
        publicID: h.documents?.publicID ?? String(h.documentId),
        title: h.documents?.title ?? "",
        emojiIcon: h.documents?.emojiIcon ?? "",
        updatedAt: h.documents?.updatedAt ?? "",
      },
      contentType: h.contentType === "title" ? "title" : "content",
      content: h.content ?? "",
      __position: typeof h.__position === "number" ? h.__position : i + 1,
      ...(typeof h.documentPosition === "number" ? { documentPosition: h.documentPosition } : {}),
      _highlightResult: {
        content: {
          value: h._highlightResult?.content?.value ?? h.content ?? "",
          matchedWords: h._highlightResult?.content?.matchedWords ?? [],
        },
      },
    }));
}

export function cloudSearch(client: Client, filters: string) {
  return async (query: string): Promise<SearchResult[]> => {
    const response = (await client.search([
      {
        indexName: "document_chunks",
        params: { query, filters, highlightPreTag: "<mark>", highlightPostTag: "</mark>" },
      },
    ] as never)) as { results: { hits: RawHit[] }[] };
    return shapeCloudHits(response.results[0]?.hits ?? []);
  };
}
