// What the interface reads from the page it runs in: its address, the flags in that
// address, the browser's name. Features ask here instead of probing `window`,
// `location` or `navigator`, so the probes (and their absence in workers and tests)
// live in one place.

export function hasWindow(): boolean {
  return typeof window !== "undefined";
}

function hasDocument(): boolean {
  return typeof document !== "undefined";
}

/** The window's title as the page set it, "" where there is no page. */
export function pageTitle(): string {
  return hasDocument() ? document.title : "";
}

export function setPageTitle(title: string): void {
  if (hasDocument()) document.title = title;
}

/** Whether the page is drawn in the dark theme (the class the theme script puts on the root). */
export function pageIsDark(): boolean {
  return hasDocument() && document.documentElement.classList.contains("dark");
}

/** The page's full address, "" where there is no page. */
export function pageAddress(): string {
  return hasWindow() ? window.location.href : "";
}

/** The page's origin; undefined where there is none or it is opaque ("null" for file and data pages). */
export function pageOrigin(): string | undefined {
  const origin = (globalThis as { location?: { origin?: string } }).location?.origin;
  return origin && origin !== "null" ? origin : undefined;
}

/** The page's scheme with its colon ("https:"), "" where there is no page. */
export function pageProtocol(): string {
  return hasWindow() ? window.location.protocol : "";
}

export function navigateTo(url: string): void {
  window.location.assign(url);
}

export function reloadPage(): void {
  window.location.reload();
}

/** Whether the page's address carries `name=true` in its query. */
function addressFlag(name: string): boolean {
  try {
    return new URLSearchParams(window.location.search).get(name) === "true";
  } catch {
    return false;
  }
}

/** `?ignoreDocumentValidationErrors=true` (or `?ignoreErrors=true`): open documents the validator refuses, to inspect them. */
export function validationErrorsIgnored(): boolean {
  return addressFlag("ignoreDocumentValidationErrors") || addressFlag("ignoreErrors");
}

/** The page served on port 7777 is the local debugging setup, whose console stays local. */
export function isLocalDebugPage(): boolean {
  return hasWindow() && window.location.port === "7777";
}

export function browserUserAgent(): string | undefined {
  return typeof navigator === "undefined" ? undefined : navigator.userAgent;
}

/** The tab's session storage, undefined where there is none or the browser refuses it. */
export function pageSessionStorage(): Storage | undefined {
  try {
    return hasWindow() ? window.sessionStorage : undefined;
  } catch {
    return undefined;
  }
}
