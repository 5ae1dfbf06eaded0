// The cloud service's base URL. Service paths are written with a placeholder in
// front so that one request function puts the real address in front.

import { shellServiceUrl } from "../platform/desktop";

declare const __API_URL__: string | undefined;

export const API_URL_PLACEHOLDER = "REPLACE_WITH_API_URL";

// No production host is compiled in: release builds set TESSEL_API_URL, which
// vite.config.ts turns into __API_URL__.
const PRODUCTION_API_URL: string | undefined = undefined;

export function resolveApiUrl(buildTime: string | undefined, production: string | undefined): string {
  if (buildTime) return buildTime.replace(/\/+$/, "");
  if (production) return production.replace(/\/+$/, "");
  throw new Error("API_URL is not set in the environment");
}

/** The address compiled into the interface (the default for development), when there is one. */
export function buildTimeApiUrl(): string | undefined {
  const buildTime = typeof __API_URL__ === "string" ? __API_URL__ : undefined;
  try {
    return resolveApiUrl(buildTime, PRODUCTION_API_URL);
  } catch {
    return undefined;
  }
}

export function getApiUrl(): string {
  // The shell's address wins: the user may have pointed the installed app at a team's
  // server. The build-time address is the default for development and plain browsers.
  const buildTime = typeof __API_URL__ === "string" ? __API_URL__ : undefined;
  return resolveApiUrl(shellServiceUrl() ?? buildTime, PRODUCTION_API_URL);
}

/** "REPLACE_WITH_API_URL/document/abc" -> "/document/abc" */
export function pathOf(url: string): string {
  return url.startsWith(API_URL_PLACEHOLDER) ? url.slice(API_URL_PLACEHOLDER.length) : url;
}

export function serviceUrl(path: string): string {
  return `${API_URL_PLACEHOLDER}${path}`;
}
