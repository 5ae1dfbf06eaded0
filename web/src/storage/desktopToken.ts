// The desktop session token. Only the desktop shell has one; in a plain browser the
// session lives in the service's cookies and no token is kept at all.
//
// The shell keeps the token in the system keyring, one per server, and hands the page
// the token of the server it runs with; the page holds it in memory only. Web storage
// is written to disk in the clear, so a token an earlier version left there is moved
// to the keyring at start and removed.
import { invoke } from "../platform/bridge";
import { isDesktop } from "../platform/desktop";

/** Where earlier versions kept the token and the server that issued it. */
export const LEGACY_TOKEN_KEY = "velum_auth_token";
export const LEGACY_TOKEN_SERVICE_KEY = "velum_auth_token_service";

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

interface LegacyStorage {
  getItem(key: string): string | null;
  removeItem(key: string): void;
}

export interface DesktopTokenEnv {
  desktop: boolean;
  invoke: Invoke;
  /** The web storage an earlier version may have left a token in. */
  storage(): LegacyStorage | undefined;
  warn(message: string): void;
}

interface DesktopTokenStore {
  /**
   * Start-up: moves a token left in web storage to the shell, then reads the shell's.
   * `defaultServer` is the server a token without a recorded server came from.
   */
  load(defaultServer?: string): Promise<void>;
  /** The token of this run's server, from memory; always null outside the shell. */
  read(): string | null;
  /** Replaces the token (a sign-in, or a replacement the service handed out). */
  store(token: string): Promise<void>;
  /** Sign-out: gone from memory at once, from the keyring once the promise settles. */
  remove(): Promise<void>;
}

// The shell answers from memory at once; only its keyring write may wait (on an unlock
// prompt). Callers that reload or go on after a write wait this long at most.
const WRITE_WAIT_MS = 2000;
const withinWriteWait = (p: Promise<void>): Promise<void> => Promise.race([p, new Promise<void>((resolve) => setTimeout(resolve, WRITE_WAIT_MS))]);

function message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createDesktopTokenStore(env: DesktopTokenEnv): DesktopTokenStore {
  let token: string | null = null;
  // The shell runs these commands concurrently: the page sends one at a time so that a
  // sign-out can never be overtaken by the replacement token of an earlier answer.
  let writes: Promise<void> = Promise.resolve();
  const write = (command: string, args: Record<string, unknown>): Promise<void> => {
    writes = writes
      .then(() => env.invoke(command, args))
      .then(
        () => undefined,
        (error) => env.warn(`[desktop-token] ${command} failed: ${message(error)}`),
      );
    return writes;
  };

  async function migrate(defaultServer: string | undefined): Promise<void> {
    let storage: LegacyStorage | undefined;
    let legacy: string | null;
    let recordedIssuer: string | null;
    try {
      storage = env.storage();
      if (!storage) return;
      legacy = storage.getItem(LEGACY_TOKEN_KEY);
      recordedIssuer = storage.getItem(LEGACY_TOKEN_SERVICE_KEY);
    } catch {
      return;
    }
    if (legacy === null && recordedIssuer === null) return;
    // Kept under the server that issued it, which need not be this run's. Web storage
    // gives the token up even when no keyring takes it: the shell then holds it until quit.
    const issuer = recordedIssuer || defaultServer;
    if (legacy && issuer) await write("store_desktop_token", { token: legacy, serviceUrl: issuer });
    try {
      storage.removeItem(LEGACY_TOKEN_KEY);
      storage.removeItem(LEGACY_TOKEN_SERVICE_KEY);
    } catch {
      /* dropped */
    }
  }

  return {
    async load(defaultServer) {
      if (!env.desktop) return;
      await migrate(defaultServer);
      await writes;
      try {
        const answer = await env.invoke("get_desktop_token", {});
        token = typeof answer === "string" && answer ? answer : null;
      } catch (error) {
        token = null;
        env.warn(`[desktop-token] get_desktop_token failed: ${message(error)}`);
      }
    },
    read: () => (env.desktop ? token : null),
    store(next) {
      if (!env.desktop || next === token) return writes;
      token = next;
      return withinWriteWait(write("store_desktop_token", { token: next }));
    },
    remove() {
      if (!env.desktop) return writes;
      token = null;
      return withinWriteWait(write("clear_desktop_token", {}));
    },
  };
}

const store = createDesktopTokenStore({
  desktop: isDesktop(),
  invoke: (command, args) => invoke(command, args),
  storage: () => globalThis.localStorage,
  warn: (text) => console.warn(text),
});

export const loadDesktopToken = (defaultServer?: string): Promise<void> => store.load(defaultServer);
/** `desktop` is the caller's desktop check; outside the shell there is never a token. */
export const readDesktopToken = (desktop: boolean): string | null => (desktop ? store.read() : null);
export const storeDesktopToken = (token: string): Promise<void> => store.store(token);
export const removeDesktopToken = (): Promise<void> => store.remove();
