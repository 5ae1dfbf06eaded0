// The one function every document and session request goes through. It decides per
// request whether the local store answers or the cloud service does; getting that
// wrong would send a local document to a server, so the rules live only here.
import { API_URL_PLACEHOLDER, pathOf } from "./api-url";
import type { LocalEmulation, ServiceAnswer } from "./local-emulation";

export type { ServiceAnswer } from "./local-emulation";

export type QueryValue = string | number | boolean | null | undefined;

export interface ServiceRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  /** JSON text, or a value that is serialised to JSON. */
  body?: unknown;
  params?: Record<string, QueryValue>;
  signal?: AbortSignal;
}

export interface ServiceRequestEnv {
  isDesktop(): boolean;
  getApiUrl(): string;
  isCurrentSpaceLocal(): boolean;
  isLocalDocument(id: string): Promise<boolean>;
  local: LocalEmulation;
  readToken(): string | null;
  storeToken(token: string): void;
  fetch: typeof fetch;
}

export const FORCE_SERVER_HEADER = "x-force-server";
const SESSION_HEADER = "x-workos-session";
const NEVER_LOCAL = ["/auth/signout", "/auth/callback", "/auth/me"];
const NO_BODY_STATUSES = new Set([204, 205, 304]);

export function notImplementedText(path: string): string {
  return `Local mode: ${path} not implemented`;
}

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
  async function localAnswer(method: string, path: string, body: string | undefined): Promise<ServiceAnswer | null> {
    try {
      return await env.local(method, path, body);
    } catch (err) {
      console.warn(`[serviceRequest] local answer for ${path} failed`, err);
      return null;
    }
  }

  async function sendToService(url: string, options: ServiceRequestOptions, headers: Record<string, string>, body?: string) {
    const desktop = env.isDesktop();
    const token = desktop ? env.readToken() : null;
    const sent: Record<string, string> = { ...headers };
    if (body !== undefined && !Object.keys(sent).some((k) => k.toLowerCase() === "content-type")) {
      sent["Content-Type"] = "application/json";
    }
    if (token) sent.Authorization = `Bearer ${token}`;
    const address = url.startsWith(API_URL_PLACEHOLDER) ? env.getApiUrl() + url.slice(API_URL_PLACEHOLDER.length) : url;
    const res = await env.fetch(address, {
      method: options.method ?? "GET",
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
    return { data, status: res.status, headers: answerHeaders } as ServiceAnswer;
  }

  return async function serviceRequest<T = unknown>(url: string, options: ServiceRequestOptions = {}): Promise<ServiceAnswer<T>> {
    const method = (options.method ?? "GET").toUpperCase();
    const fullUrl = withQuery(url, options.params);
    const path = pathOf(fullUrl);
    const headers: Record<string, string> = {};
    let forced = false;
    for (const [k, v] of Object.entries(options.headers ?? {})) {
      if (k.toLowerCase() === FORCE_SERVER_HEADER) forced = forced || v === "true";
      else headers[k] = v;
    }
    const body = bodyText(options.body);

    if (!forced && !NEVER_LOCAL.some((p) => path.startsWith(p))) {
      const doc = /^\/document\/([^/?#]+)/.exec(path);
      if (doc) {
        const id = decodeURIComponent(doc[1]);
        const [isLocal, answer] = await Promise.all([
          env.isLocalDocument(id).catch(() => false),
          localAnswer(method, path, body),
        ]);
        if (isLocal) {
          return (answer ?? { status: 501, data: { error: notImplementedText(path) }, headers: {} }) as ServiceAnswer<T>;
        }
      } else if (env.isCurrentSpaceLocal()) {
        const answer = await env.local(method, path, body);
        if (!answer) throw new Error(notImplementedText(path));
        return answer as ServiceAnswer<T>;
      }
    }
    return (await sendToService(fullUrl, { ...options, method }, headers, body)) as ServiceAnswer<T>;
  };
}

export type ServiceRequest = ReturnType<typeof createServiceRequest>;
