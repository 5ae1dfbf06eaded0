// Request and reply helpers shared by every route module.
import type { IncomingMessage, ServerResponse } from "node:http";

export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export type ReplyBody = string | Buffer | object | null | undefined;

// What a handler returns. A plain object or array is sent as JSON; a string as
// text/plain unless a content type is given; null/undefined as an empty body.
export interface Reply {
  status?: number;
  headers?: Record<string, string | string[]>;
  body?: ReplyBody;
}

export const json = (body: unknown, status = 200, headers: Record<string, string | string[]> = {}): Reply => ({
  status,
  headers: { "content-type": "application/json; charset=utf-8", ...headers },
  body: JSON.stringify(body),
});

export const html = (body: string, status = 200, headers: Record<string, string | string[]> = {}): Reply => ({
  status,
  headers: { "content-type": "text/html; charset=utf-8", ...headers },
  body,
});

export const redirect = (location: string, headers: Record<string, string | string[]> = {}): Reply => ({
  status: 302,
  headers: { location, ...headers },
  body: null,
});

export const MAX_BODY_BYTES = 16 * 1024 * 1024;

export async function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > limit) throw new HttpError(413, "Request body too large");
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks);
}

export function parseJson(raw: Buffer): unknown {
  if (raw.length === 0) return undefined;
  try {
    return JSON.parse(raw.toString("utf8"));
  } catch {
    throw new HttpError(400, "Request body is not valid JSON");
  }
}

export function parseCookies(header: string | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (!header) return out;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq < 0) continue;
    const name = part.slice(0, eq).trim();
    if (!name || name in out) continue;
    const value = part.slice(eq + 1).trim();
    try {
      out[name] = decodeURIComponent(value);
    } catch {
      out[name] = value;
    }
  }
  return out;
}

const HTML_ESCAPES: Record<string, string> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
export const escapeHtml = (s: string): string => s.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]!);

export function sendReply(res: ServerResponse, reply: Reply): void {
  const { status = 200, headers = {}, body } = reply;
  let payload: string | Buffer | undefined;
  const hasType = Object.keys(headers).some((k) => k.toLowerCase() === "content-type");
  if (body === null || body === undefined) payload = undefined;
  else if (typeof body === "string" || Buffer.isBuffer(body)) {
    payload = body;
    if (!hasType) res.setHeader("content-type", "text/plain; charset=utf-8");
  } else {
    payload = JSON.stringify(body);
    if (!hasType) res.setHeader("content-type", "application/json; charset=utf-8");
  }
  for (const [k, v] of Object.entries(headers)) res.setHeader(k, v);
  res.statusCode = status;
  res.end(payload);
}
