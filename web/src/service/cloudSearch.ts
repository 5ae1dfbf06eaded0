// The search client for cloud documents: the search-service protocol served by the
// cloud service itself under "/search". Requests go through our own transport so
// they carry the desktop token and the session cookies like every other call.
import TypesenseInstantSearchAdapter from "typesense-instantsearch-adapter";
import { isDesktop } from "../platform/desktop";
import { readDesktopToken } from "../storage/desktopToken";
import { getApiUrl } from "./apiUrl";

const CHUNK_INCLUDE_FIELDS = "id,content,documentId,contentType,documentPosition,$documents(id,title,emojiIcon,updatedEditedAt,publicID,updatedAt,creatorId)";

function chunkSearchParameters(fuzzy: boolean) {
  return {
    query_by: fuzzy ? "content,contentEmbedding" : "content",
    include_fields: CHUNK_INCLUDE_FIELDS,
    exclude_fields: "contentEmbedding",
    group_by: "documentId",
    group_limit: "4",
    sort_by: "_eval([ (contentType:title):5, (contentType:content):1 ]):desc",
  };
}

const DOCUMENTS_SEARCH_PARAMETERS = {
  query_by: "title,textContent,publicID",
  query_by_weights: "title:10,textContent:2,publicID:1",
  per_page: 10,
};

export const DASHBOARD_FILTER = "$documents(isDeleted:=false)";
export function headerSearchFilter(openDocumentId: string): string {
  return `$documents(isDeleted:=false && publicID:!=${openDocumentId})`;
}

export function searchNode(apiUrl: string) {
  const u = new URL(apiUrl);
  const protocol = u.protocol.replace(":", "");
  const port = u.port ? Number(u.port) : protocol === "https" ? 443 : 80;
  return { host: u.hostname, port, path: "/search", protocol };
}

interface TransportConfig {
  url?: string;
  method?: string;
  params?: Record<string, unknown>;
  data?: unknown;
  headers?: Record<string, unknown> & { toJSON?: () => Record<string, unknown> };
  signal?: AbortSignal;
  /** Milliseconds the search library allows the request (0 or absent: no limit of its own). */
  timeout?: number;
}

/** How long one search request may take before the search counts as failed. */
const SEARCH_CONNECTION_TIMEOUT_SECONDS = 8;

interface TransportEnv {
  fetch: typeof fetch;
  token(): string | null;
}

/** The transport the search library sends every request through. */
export function searchTransport(env: TransportEnv) {
  return async (config: TransportConfig) => {
    const url = new URL(config.url ?? "");
    for (const [k, v] of Object.entries(config.params ?? {})) if (v !== undefined && v !== null) url.searchParams.set(k, String(v));
    const raw = (config.headers?.toJSON ? config.headers.toJSON() : config.headers) ?? {};
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(raw)) {
      // The API key is empty (the service authenticates the session instead); sending the
      // header anyway would only widen what cross-origin preflights must allow.
      if (v === undefined || v === null || k.toLowerCase() === "x-typesense-api-key") continue;
      headers[k] = String(v);
    }
    const token = env.token();
    if (token) headers.Authorization = `Bearer ${token}`;
    // The library hands its time-out to the transport, as it would to axios; fetch has
    // none of its own, so a service that never answers would leave "Searching..." forever.
    const abort = new AbortController();
    const onOuterAbort = () => abort.abort(config.signal?.reason);
    config.signal?.addEventListener("abort", onOuterAbort, { once: true });
    const timer =
      config.timeout && config.timeout > 0 ? setTimeout(() => abort.abort(new Error(`timeout of ${config.timeout}ms exceeded`)), config.timeout) : null;
    let res: Response;
    let text: string;
    try {
      res = await env.fetch(url.toString(), {
        method: (config.method ?? "get").toUpperCase(),
        headers,
        body: config.data === undefined || config.data === null ? undefined : typeof config.data === "string" ? config.data : JSON.stringify(config.data),
        credentials: "include",
        signal: abort.signal,
      });
      text = await res.text();
    } catch (error) {
      if (abort.signal.aborted && abort.signal.reason instanceof Error) throw abort.signal.reason;
      throw error;
    } finally {
      if (timer) clearTimeout(timer);
      config.signal?.removeEventListener("abort", onOuterAbort);
    }
    let data: unknown = text;
    try {
      data = text ? JSON.parse(text) : {};
    } catch {
      /* left as text; the library reports the failure */
    }
    const responseHeaders: Record<string, string> = {};
    res.headers.forEach((v, k) => (responseHeaders[k] = v));
    return { data, status: res.status, statusText: res.statusText, headers: responseHeaders, config, request: {} };
  };
}

export function createCloudSearchClient(options: { fuzzy?: boolean; apiUrl?: string; transport?: TransportEnv } = {}) {
  const transport = options.transport ?? {
    fetch: (i: RequestInfo | URL, init?: RequestInit) => globalThis.fetch(i, init),
    token: () => readDesktopToken(isDesktop()),
  };
  const adapter = new TypesenseInstantSearchAdapter({
    server: {
      apiKey: "",
      nodes: [searchNode(options.apiUrl ?? getApiUrl())],
      sendApiKeyAsQueryParam: false,
      cacheSearchResultsForSeconds: 120,
      connectionTimeoutSeconds: SEARCH_CONNECTION_TIMEOUT_SECONDS,
      // One try: a second wait of the same length only delays the "Error loading results".
      numRetries: 0,
      axiosAdapter: searchTransport(transport),
    } as never,
    additionalSearchParameters: chunkSearchParameters(options.fuzzy ?? false),
    collectionSpecificSearchParameters: {
      document_chunks: chunkSearchParameters(options.fuzzy ?? false),
      documents: DOCUMENTS_SEARCH_PARAMETERS,
    },
  } as never);
  return adapter.searchClient;
}
