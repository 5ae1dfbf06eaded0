// The one function every request to the cloud service goes through: it puts the
// base URL in front, sends the desktop token and keeps the replacement token the
// service may hand back. Local documents never come here (see records/).
import { API_URL_PLACEHOLDER } from "./apiUrl";

export interface ServiceAnswer<T = unknown> {
  data: T;
  status: number;
  headers: Record<string, string>;
}

type QueryValue = string | number | boolean | null | undefined;

export interface ServiceRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  /** JSON text, or a value that is serialised to JSON. */
  body?: unknown;
  params?: Record<string, QueryValue>;
  signal?: AbortSignal;
}

interface ServiceRequestEnv {
  isDesktop(): boolean;
  getApiUrl(): string;
  readToken(): string | null;
  storeToken(token: string): void;
  fetch: typeof fetch;
}

const SESSION_HEADER = "x-workos-session";
const NO_BODY_STATUSES = new Set([204, 205, 304]);

function withQuery(url: string, params?: Record<string, QueryValue>): string {
  if (!params) return url;
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) {
    if (v === undefined) continue;
    q.append(k, v === null ? "null" : String(v));
  }
  const text = q.toString();
  if (!text) return url;
  return `${url}${url.includes("?") ? "&" : "?"}${text}`;
}

function bodyText(body: unknown): string | undefined {
  if (body === undefined || body === null) return undefined;
  return typeof body === "string" ? body : JSON.stringify(body);
}

export function createServiceRequest(env: ServiceRequestEnv) {
  return async function serviceRequest<T = unknown>(url: string, options: ServiceRequestOptions = {}): Promise<ServiceAnswer<T>> {
    const fullUrl = withQuery(url, options.params);
    const body = bodyText(options.body);
    const desktop = env.isDesktop();
    const token = desktop ? env.readToken() : null;
    const sent: Record<string, string> = { ...options.headers };
    if (body !== undefined && !Object.keys(sent).some((k) => k.toLowerCase() === "content-type")) {
      sent["Content-Type"] = "application/json";
    }
    if (token) sent.Authorization = `Bearer ${token}`;
    const address = fullUrl.startsWith(API_URL_PLACEHOLDER) ? env.getApiUrl() + fullUrl.slice(API_URL_PLACEHOLDER.length) : fullUrl;
    const res = await env.fetch(address, {
      method: (options.method ?? "GET").toUpperCase(),
      headers: sent,
      body,
      credentials: "include",
      signal: options.signal,
    });
    const replacement = res.headers.get(SESSION_HEADER);
    if (desktop && replacement) env.storeToken(replacement);
    const text = NO_BODY_STATUSES.has(res.status) ? "" : await res.text();
    const data = text === "" ? {} : (JSON.parse(text) as unknown);
    const answerHeaders: Record<string, string> = {};
    res.headers.forEach((v, k) => (answerHeaders[k] = v));
    return { data: data as T, status: res.status, headers: answerHeaders };
  };
}
