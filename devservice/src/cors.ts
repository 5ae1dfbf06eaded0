// The interface calls the service cross-origin with credentials (cookies and the
// bearer token), from the shell's "app://localhost" origin or a dev server on
// loopback. Only those origins are let through: a credentialed wildcard would hand
// the signed-in session to any page the developer's browser visits.
import type { IncomingMessage, ServerResponse } from "node:http";

const LOOPBACK_ORIGIN = /^(https?):\/\/(localhost|127\.0\.0\.1|\[::1\])(:\d{1,5})?$/;
const ALLOWED_HEADERS = "authorization, content-type, x-platform, x-app-version";

export function isAllowedOrigin(origin: string, extra: readonly string[]): boolean {
  return origin === "app://localhost" || LOOPBACK_ORIGIN.test(origin) || extra.includes(origin);
}

/** Adds CORS headers; returns true when the request was a preflight and is answered. */
export function applyCors(req: IncomingMessage, res: ServerResponse, extra: readonly string[]): boolean {
  const origin = req.headers.origin;
  const allowed = typeof origin === "string" && isAllowedOrigin(origin, extra);
  if (allowed) {
    res.setHeader("access-control-allow-origin", origin);
    res.setHeader("access-control-allow-credentials", "true");
    res.setHeader("access-control-expose-headers", "x-workos-session");
    res.setHeader("vary", "Origin");
  }
  if (req.method !== "OPTIONS" || !req.headers["access-control-request-method"]) return false;
  if (allowed) {
    res.setHeader("access-control-allow-methods", "GET, POST, PUT, PATCH, DELETE");
    res.setHeader("access-control-allow-headers", ALLOWED_HEADERS);
    res.setHeader("access-control-max-age", "600");
  }
  res.statusCode = allowed ? 204 : 403;
  res.end();
  return true;
}
