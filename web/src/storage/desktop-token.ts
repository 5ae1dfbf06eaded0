// The desktop session token. Only the desktop shell keeps one; in a plain browser the
// session lives in the service's cookies and a value under this key is ignored.
//
// A token belongs to the server that issued it: the address it came from is kept
// beside it, and a token of another server is never read (nor sent), so pointing the
// app at a new server cannot hand the old server's session to it.
import { buildTimeApiUrl, getApiUrl } from "../service/api-url";

export const DESKTOP_TOKEN_KEY = "velum_auth_token";
export const DESKTOP_TOKEN_SERVICE_KEY = "velum_auth_token_service";

function currentService(): string | null {
  try {
    return getApiUrl();
  } catch {
    return null;
  }
}

export function readDesktopToken(desktop: boolean, service: string | null = currentService()): string | null {
  if (!desktop) return null;
  try {
    const storage = globalThis.localStorage;
    const token = storage?.getItem(DESKTOP_TOKEN_KEY) || null;
    if (!token) return null;
    // Tokens kept before servers could change carry no address: they came from the default.
    const issuer = storage?.getItem(DESKTOP_TOKEN_SERVICE_KEY) || buildTimeApiUrl() || null;
    if (issuer !== service) return null;
    return token;
  } catch {
    return null;
  }
}

export function storeDesktopToken(token: string, service: string | null = currentService()): void {
  try {
    globalThis.localStorage?.setItem(DESKTOP_TOKEN_KEY, token);
    if (service) globalThis.localStorage?.setItem(DESKTOP_TOKEN_SERVICE_KEY, service);
    else globalThis.localStorage?.removeItem(DESKTOP_TOKEN_SERVICE_KEY);
  } catch {
    /* dropped */
  }
}

export function removeDesktopToken(): void {
  try {
    globalThis.localStorage?.removeItem(DESKTOP_TOKEN_KEY);
    globalThis.localStorage?.removeItem(DESKTOP_TOKEN_SERVICE_KEY);
  } catch {
    /* dropped */
  }
}
