// Link addresses come from documents, pasted HTML and the agent's markup, all
// untrusted. A link may leave for the system browser (http, https, mailto) or
// stay inside the app (app: and relative addresses); any other scheme
// (javascript:, file:, data:, ...) would run script or reach local files, so
// such a link keeps its text and loses its address.

const ALLOWED_SCHEMES = new Set(["http", "https", "mailto", "app"]);

/**
 * The scheme as a browser reads it: leading spaces and control characters are
 * ignored, and tabs and line feeds anywhere are removed ("java\tscript:").
 * Null for a relative address.
 */
function schemeOf(href: string): string | null {
  let cleaned = "";
  for (const ch of href) {
    const code = ch.charCodeAt(0);
    if (code === 9 || code === 10 || code === 13) continue;
    if (cleaned === "" && code <= 32) continue;
    cleaned += ch;
  }
  let i = 0;
  while (i < cleaned.length && /[A-Za-z0-9+.-]/.test(cleaned[i])) i++;
  if (i === cleaned.length || cleaned[i] !== ":" || i === 0 || !/[A-Za-z]/.test(cleaned[0])) return null;
  return cleaned.slice(0, i).toLowerCase();
}

/** True when a link with this address may stay a link. */
export function isSafeHref(href: unknown): href is string {
  if (typeof href !== "string") return false;
  const scheme = schemeOf(href);
  return scheme === null || ALLOWED_SCHEMES.has(scheme);
}
