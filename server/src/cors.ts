// Who may talk to the service from a browser. The interface calls it cross-origin
// with credentials (cookies and the bearer token) from the shell's "app://localhost"
// origin, or from origins the developer names (`--allow-origin`, e.g. the dev
// server). Origins are matched exactly: trusting every loopback origin let any page
// served from this machine, on any port, act with the signed-in session.
import type { IncomingMessage, ServerResponse } from "node:http";

export const APP_ORIGIN = "app://localhost";
const ALLOWED_HEADERS = "authorization, content-type, x-platform, x-app-version";

// A DNS-rebinding page reaches 127.0.0.1 under its own host name; only the names
// this service is really addressed by are answered.
const OWN_HOST_NAMES = ["127.0.0.1", "localhost"];

export interface OriginPolicy {
  /** The port the service listens on, known once it is bound. */
  port: number;
  /** Origins allowed besides app://localhost. */
  extra: readonly string[];
  /**
   * A team server's own addresses (origins such as "https://docs.example.com") and
   * further Host values it answers; without them only the loopback names are.
   */
  publicOrigins?: readonly string[];
  extraHosts?: readonly string[];
}

const hostOf = (origin: string) => new URL(origin).host;

export function isOwnHost(host: string | undefined, policy: OriginPolicy): boolean {
  if (typeof host !== "string") return false;
  const h = host.toLowerCase();
  if (policy.publicOrigins?.length) {
    return policy.publicOrigins.some((o) => hostOf(o) === h) || (policy.extraHosts ?? []).includes(h);
  }
  return OWN_HOST_NAMES.some((name) => h === `${name}:${policy.port}`);
}

/** Origins whose pages may call with credentials and open document sockets. */
export function isAllowedOrigin(origin: string, policy: OriginPolicy): boolean {
  return origin === APP_ORIGIN || policy.extra.includes(origin);
}

/** The service's own pages (the login form) send their own origin on some requests. */
function isOwnOrigin(origin: string, policy: OriginPolicy): boolean {
  if (policy.publicOrigins?.length) return policy.publicOrigins.includes(origin);
  return OWN_HOST_NAMES.some((name) => origin === `http://${name}:${policy.port}`);
}

/**
 * Why a request must not be served at all, or null. A request whose Origin is
 * foreign is refused outright, not just left without CORS headers: a "simple"
 * cross-origin POST runs without a preflight, and pages on other loopback ports are
 * same-site, so they carry the session cookie whatever its SameSite setting.
 */
export function refusal(req: IncomingMessage, policy: OriginPolicy): string | null {
  if (!isOwnHost(req.headers.host, policy)) return "Host not allowed";
  const origin = req.headers.origin;
  if (origin === undefined) return null;
  if (isAllowedOrigin(origin, policy) || isOwnOrigin(origin, policy)) return null;
  return "Origin not allowed";
}

/** Adds CORS headers; returns true when the request was a preflight and is answered. */
export function applyCors(req: IncomingMessage, res: ServerResponse, policy: OriginPolicy): boolean {
  const origin = req.headers.origin;
  const allowed = typeof origin === "string" && isAllowedOrigin(origin, policy);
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
