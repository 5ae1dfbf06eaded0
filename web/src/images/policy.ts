// Which image addresses the page may fetch by itself. An image fetch tells its
// host that someone opened the document (and whatever the address carries), so
// the rule is by who wrote the address:
//
// - Collaborators (document and comment images, avatars): `data:` images, this
//   machine's `local://` images, the page's own files, the service's own image host, and https from
//   a public host. Never plain http, never loopback, private, link-local or
//   other local-network names: a shared document must not probe the reader's
//   network. Anything else is not shown at all.
// - The agent (images it wrote that the user has not accepted yet, comment
//   bodies, the review's preview of removed blocks): only this document's own
//   `local://` images, the page's own files, the service's image host and `data:`. Another address
//   that collaborators could use waits for the user ("ask"): a prompt-injected
//   agent would otherwise leak the document in the query of an image address.
//
// The shell's Content-Security-Policy is the coarse outer fence (https, data:,
// the service); this module is the finer filter in front of every image view.
// Host names are judged as written: a public name that resolves to a private
// address cannot be seen from the page.
import { pageOrigin as currentPageOrigin } from "../platform/page";
import { getApiUrl } from "../service/apiUrl";
import { publicImageHost } from "../service/publicImages";

export type ImageDecision = "load" | "ask" | "block";
type ImageWriter = "collaborator" | "agent";

export interface ImageContext {
  writer: ImageWriter;
  /** The open document; its own local images load even when the agent wrote them. */
  documentId?: string;
  /** Origins of the service's image host; defaults to the configured service. */
  serviceOrigins?: readonly string[];
  /** The page's own origin (the shell's asset table); defaults to the page's. */
  pageOrigin?: string;
}

/** The configured service's origins that serve images (its base URL, its public image host). */
export function serviceImageOrigins(apiUrl = safeApiUrl(), imageHost = publicImageHost()): string[] {
  const origins: string[] = [];
  const add = (url: string) => {
    try {
      const origin = new URL(url).origin;
      if (origin !== "null" && !origins.includes(origin)) origins.push(origin);
    } catch {
      // Not an address: nothing to allow.
    }
  };
  if (apiUrl) add(apiUrl);
  if (imageHost) add(`https://${imageHost}`);
  // Without a public host, uploads are read over https from the upload host itself.
  else if (apiUrl) add(apiUrl.replace(/^http:/i, "https:"));
  return origins;
}

function safeApiUrl(): string | undefined {
  try {
    return getApiUrl();
  } catch {
    return undefined;
  }
}

const LOCAL_SUFFIXES = [".localhost", ".local", ".internal", ".intranet", ".lan", ".home.arpa", ".localdomain"];

function ipv4Private(parts: number[]): boolean {
  const [a, b] = parts;
  return (
    a === 0 ||
    a === 10 ||
    a === 127 ||
    (a === 100 && b >= 64 && b <= 127) ||
    (a === 169 && b === 254) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 192 && b === 168) ||
    (a === 192 && b === 0 && parts[2] === 0) ||
    (a === 198 && (b === 18 || b === 19)) ||
    a >= 224
  );
}

function parseIpv4(host: string): number[] | null {
  const m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(host);
  if (!m) return null;
  const parts = m.slice(1).map(Number);
  return parts.every((p) => p <= 255) ? parts : null;
}

/** Eight 16-bit groups of an IPv6 literal (as the URL parser writes it), or null. */
function parseIpv6(host: string): number[] | null {
  if (!host.includes(":")) return null;
  let text = host;
  const v4 = /(\d+\.\d+\.\d+\.\d+)$/.exec(text);
  if (v4) {
    const p = parseIpv4(v4[1]);
    if (!p) return null;
    text = text.slice(0, -v4[1].length) + `${((p[0] << 8) | p[1]).toString(16)}:${((p[2] << 8) | p[3]).toString(16)}`;
  }
  const [head, tail, ...rest] = text.split("::");
  if (rest.length > 0) return null;
  const groups = (s: string | undefined) => (s ? s.split(":").map((g) => parseInt(g, 16)) : []);
  const h = groups(head);
  const t = groups(tail);
  const fill = tail === undefined ? 0 : 8 - h.length - t.length;
  const all = [...h, ...Array(Math.max(0, fill)).fill(0), ...t];
  return all.length === 8 && all.every((g) => Number.isInteger(g) && g >= 0 && g <= 0xffff) ? all : null;
}

function ipv6Private(g: number[]): boolean {
  const embeddedV4 = [g[6] >> 8, g[6] & 0xff, g[7] >> 8, g[7] & 0xff];
  const zeroUpTo = (n: number) => g.slice(0, n).every((x) => x === 0);
  if (zeroUpTo(6)) return true; // ::, ::1 and the old IPv4-compatible form
  if (zeroUpTo(5) && g[5] === 0xffff) return ipv4Private(embeddedV4); // IPv4-mapped
  if (g[0] === 0x64 && g[1] === 0xff9b && g.slice(2, 6).every((x) => x === 0)) return ipv4Private(embeddedV4); // NAT64
  return (g[0] & 0xfe00) === 0xfc00 || (g[0] & 0xffc0) === 0xfe80 || (g[0] & 0xffc0) === 0xfec0 || (g[0] & 0xff00) === 0xff00;
}

/** True for loopback, private, link-local and local-network host names and addresses. */
export function isPrivateHost(hostname: string): boolean {
  const host = hostname
    .toLowerCase()
    .replace(/^\[|\]$/g, "")
    .replace(/\.$/, "");
  if (host === "" || host === "localhost" || (!host.includes(".") && !host.includes(":"))) return true;
  if (LOCAL_SUFFIXES.some((s) => host.endsWith(s))) return true;
  const v4 = parseIpv4(host);
  if (v4) return ipv4Private(v4);
  const v6 = parseIpv6(host);
  if (v6) return ipv6Private(v6);
  return host.includes(":");
}

function parse(src: string, base: string | undefined): URL | null {
  try {
    return base ? new URL(src, base + "/") : new URL(src);
  } catch {
    return null;
  }
}

const isDataImage = (src: string) => /^data:image\//i.test(src.trim());

function localImageDocument(src: string): string | null {
  const m = /^local:\/\/([^/]+)\/[^/?#]+$/.exec(src);
  return m ? m[1] : null;
}

/** Whether an image address may be fetched now, must wait for the user, or is never shown. */
export function imageDecision(src: unknown, context: ImageContext): ImageDecision {
  if (typeof src !== "string" || src.trim() === "") return "block";
  if (isDataImage(src)) return "load";
  const localOwner = localImageDocument(src);
  if (localOwner !== null) {
    // Another document's local image is read from this machine's store: no
    // fetch reaches anyone, but the agent has no business showing it.
    return context.writer === "agent" && context.documentId !== undefined && localOwner !== context.documentId ? "ask" : "load";
  }
  // The page's own files (the placeholder of an image being uploaded, our
  // assets) come from the shell's table: nothing leaves the machine.
  const pageOrigin = context.pageOrigin ?? currentPageOrigin();
  const url = parse(src, pageOrigin);
  if (!url) return "block";
  // Spelled out: URL's own `origin` is "null" for a custom scheme such as the shell's.
  if (pageOrigin !== undefined && `${url.protocol}//${url.host}` === pageOrigin) return "load";
  const origins = context.serviceOrigins ?? serviceImageOrigins();
  if (origins.includes(url.origin)) return "load";
  const publicHttps = url.protocol === "https:" && !isPrivateHost(url.hostname) && url.username === "" && url.password === "";
  if (!publicHttps) return "block";
  return context.writer === "agent" ? "ask" : "load";
}

/** A profile or presence picture: collaborators' rule; null when it may not load. */
export function avatarSource(src: unknown, serviceOrigins?: readonly string[]): string | null {
  return typeof src === "string" && imageDecision(src, { writer: "collaborator", serviceOrigins }) === "load" ? src : null;
}
