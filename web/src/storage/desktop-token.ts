// The desktop session token. Only the desktop shell keeps one; in a plain browser the
// session lives in the service's cookies and a value under this key is ignored.

export const DESKTOP_TOKEN_KEY = "velum_auth_token";

export function readDesktopToken(desktop: boolean): string | null {
  if (!desktop) return null;
  try {
    return globalThis.localStorage?.getItem(DESKTOP_TOKEN_KEY) || null;
  } catch {
    return null;
  }
}

export function storeDesktopToken(token: string): void {
  try {
    globalThis.localStorage?.setItem(DESKTOP_TOKEN_KEY, token);
  } catch {
    /* dropped */
  }
}

export function removeDesktopToken(): void {
  try {
    globalThis.localStorage?.removeItem(DESKTOP_TOKEN_KEY);
  } catch {
    /* dropped */
  }
}
