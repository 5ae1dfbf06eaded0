// "/search": the subset of the search service's multi-search API that the interface's
// search client sends, answered from the service's own search collections and limited
// to the documents the signed-in user may see.
import { requireUser, type User } from "../auth/sessions.ts";
import type { Database } from "../storage/database.ts";
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";
import { documentsVisibleTo, toRecord, type DocumentRow } from "./documentsStore.ts";
import { parseFilter, type DocFields } from "./searchFilter.ts";
import { refreshIndex } from "./searchIndex.ts";
import { MAX_ROWS, findChunks, findDocuments } from "./searchSql.ts";

interface SearchParams {
  collection?: string;
  q?: string;
  filter_by?: string;
  group_by?: string;
  group_limit?: string | number;
  per_page?: string | number;
  page?: string | number;
  highlight_start_tag?: string;
  highlight_end_tag?: string;
}

async function docFields(db: Database, row: DocumentRow, user: User) {
  const r = await toRecord(db, row, user);
  return {
    id: r.publicID,
    publicID: r.publicID,
    title: r.title,
    emojiIcon: r.emojiIcon,
    updatedAt: r.updatedAt,
    updatedEditedAt: r.updatedEditedAt,
    creatorId: r.creatorId,
    isDeleted: r.isDeleted,
  };
}

function int(v: unknown, fallback: number, max: number): number {
  const n = Number(v);
  return Number.isInteger(n) && n > 0 ? Math.min(n, max) : fallback;
}

type Fields = Awaited<ReturnType<typeof docFields>>;

async function searchChunks(db: Database, p: SearchParams, docs: Map<string, Fields>) {
  const filter = parseFilter(p.filter_by);
  const start = p.highlight_start_tag ?? "<mark>";
  const end = p.highlight_end_tag ?? "</mark>";
  const rows = await findChunks(db, p.q ?? "", start, end);
  const words = (p.q ?? "")
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w && w !== "*");
  const hits = rows
    .filter((r) => docs.has(r.document_id) && filter(docs.get(r.document_id)! as DocFields))
    .map((r) => ({
      document: {
        id: String(r.rowid),
        content: r.content,
        documentId: r.document_id,
        contentType: r.content_type,
        documentPosition: r.position,
        documents: docs.get(r.document_id),
      },
      highlight: { content: { snippet: r.snippet, matched_tokens: words } },
      highlights: [{ field: "content", snippet: r.snippet, matched_tokens: words }],
      text_match: 0,
    }));
  const perPage = int(p.per_page, 10, MAX_ROWS);
  const page = int(p.page, 1, 1000);
  if (p.group_by) {
    if (p.group_by !== "documentId") throw new HttpError(400, `Unsupported group_by: ${p.group_by}`);
    const limit = int(p.group_limit, 3, 99);
    const groups = new Map<string, typeof hits>();
    for (const h of hits) {
      const g = groups.get(h.document.documentId) ?? [];
      if (g.length < limit) g.push(h);
      groups.set(h.document.documentId, g);
    }
    const all = [...groups.entries()];
    const slice = all.slice((page - 1) * perPage, page * perPage);
    return {
      found: all.length,
      found_docs: hits.length,
      out_of: hits.length,
      page,
      grouped_hits: slice.map(([key, g]) => ({ group_key: [key], found: g.length, hits: g })),
      hits: [],
      facet_counts: [],
      search_time_ms: 0,
      request_params: { collection_name: "document_chunks", per_page: perPage, q: p.q ?? "" },
    };
  }
  return {
    found: hits.length,
    out_of: hits.length,
    page,
    hits: hits.slice((page - 1) * perPage, page * perPage),
    facet_counts: [],
    search_time_ms: 0,
    request_params: { collection_name: "document_chunks", per_page: perPage, q: p.q ?? "" },
  };
}

async function searchDocuments(db: Database, p: SearchParams, docs: Map<string, Fields>) {
  const rows = await findDocuments(db, p.q ?? "");
  const filter = parseFilter(p.filter_by);
  const perPage = int(p.per_page, 10, MAX_ROWS);
  const hits = rows
    .filter((r) => docs.has(r.public_id) && filter(docs.get(r.public_id)! as DocFields))
    .map((r) => ({ document: { ...docs.get(r.public_id)!, textContent: r.text_content }, highlights: [], text_match: 0 }));
  return { found: hits.length, out_of: hits.length, page: 1, hits: hits.slice(0, perPage), facet_counts: [], search_time_ms: 0 };
}

export function registerSearchRoutes(router: Router): void {
  router.post("/search/multi_search", async (ctx) => {
    const user = await requireUser(ctx);
    const body = (await ctx.json()) as { searches?: SearchParams[] } | undefined;
    if (!body || !Array.isArray(body.searches)) throw new HttpError(400, "Expected {searches: [...]}");
    const common = Object.fromEntries(ctx.query.entries()) as SearchParams;
    const rows = await documentsVisibleTo(ctx.db, user);
    await refreshIndex(ctx.db, rows);
    const docs = new Map(await Promise.all(rows.map(async (r) => [r.public_id, await docFields(ctx.db, r, user)] as const)));
    const results = [];
    for (const s of body.searches) {
      const p = { ...common, ...s };
      if (p.collection === "document_chunks") results.push(await searchChunks(ctx.db, p, docs));
      else if (p.collection === "documents") results.push(await searchDocuments(ctx.db, p, docs));
      else results.push({ code: 404, error: `Collection ${p.collection} not found` });
    }
    return json({ results });
  });
}
