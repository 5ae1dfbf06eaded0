/** Close code a browser reports when the connection dropped without a close frame. */
export const ABNORMAL_CLOSURE = 1006;
export const MAX_RETRIES = 3;
const FIRST_DELAY_MS = 1000;
const MAX_DELAY_MS = 5000;

/**
 * Delay before retry number `retry` (0 for the first), or null when the close
 * does not warrant one. Only abnormal closures are retried: a close frame from
 * the service, or the user's own disconnect, is taken as meant.
 */
export function retryDelay(closeCode: number, retry: number): number | null {
  if (closeCode !== ABNORMAL_CLOSURE || retry >= MAX_RETRIES) return null;
  return Math.min(FIRST_DELAY_MS * 2 ** retry, MAX_DELAY_MS);
}

/** The service's ping-pong endpoint; the scheme follows the page, not the service. */
export function pingPongUrl(serviceBaseUrl: string, pageProtocol: string): string {
  const base = new URL(serviceBaseUrl);
  const scheme = pageProtocol === "https:" ? "wss:" : "ws:";
  const prefix = base.pathname.replace(/\/+$/, "");
  return `${scheme}//${base.host}${prefix}/ws/pingpong`;
}
