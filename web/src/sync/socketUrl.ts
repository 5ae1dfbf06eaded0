// URL rules of the document websocket, kept apart from the provider so the
// table of cases can run without a socket.

export const MAX_BACKOFF_MS = 2500;

/** Delay before the next attempt after `attempts` unsuccessful ones. */
export function reconnectDelay(attempts: number, maxBackoffTime = MAX_BACKOFF_MS): number {
  return Math.min(100 * 2 ** attempts, maxBackoffTime);
}

interface SocketAddress {
  url: string;
  publicID: string;
  sessionID: string;
}

/**
 * "<base>/ws/document/<publicID>[/<sessionID>][?query]". Without a session
 * segment the CRDT client id becomes the session, so the service can tell two
 * windows of the same user apart. The query (it carries the token) is kept
 * byte for byte.
 */
export function resolveSocketAddress(serverUrl: string, clientID: number): SocketAddress {
  const cut = serverUrl.search(/[?#]/);
  let base = cut < 0 ? serverUrl : serverUrl.slice(0, cut);
  const query = cut < 0 ? "" : serverUrl.slice(cut);
  base = base.replace(/\/+$/, "");
  let path: string;
  try {
    path = new URL(base).pathname;
  } catch {
    throw new Error("Invalid server URL");
  }
  const segments = path.split("/").filter((s) => s.length > 0);
  if (!`${path}/`.includes("/ws/document/") || segments.length < 3 || segments.length > 4) {
    throw new Error("Invalid server URL");
  }
  if (segments.length === 3) {
    base = `${base}/${clientID}`;
    segments.push(String(clientID));
  }
  return { url: base + query, publicID: decodeURIComponent(segments[2]), sessionID: segments[3] };
}

/**
 * The address a cloud manager connects to: "/ws/document/<publicID>" against
 * the service's base URL, http(s) mapped to ws(s), token in the query.
 */
export function documentSocketURL(baseURL: string, publicID: string, token: string | null): string {
  const url = new URL(`/ws/document/${encodeURIComponent(publicID)}`, baseURL);
  if (url.protocol === "http:") url.protocol = "ws:";
  else if (url.protocol === "https:") url.protocol = "wss:";
  if (token) url.searchParams.set("token", token);
  return url.toString();
}
