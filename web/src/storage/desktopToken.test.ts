import { describe, expect, it } from "vitest";
import { LEGACY_TOKEN_KEY, LEGACY_TOKEN_SERVICE_KEY, createDesktopTokenStore, type DesktopTokenEnv } from "./desktopToken";

// A stand-in for the shell's keyring commands: one token per server, the run's server
// being the only one get_desktop_token reads.
function fakeShell(runServer: string, options: { keyring?: boolean } = {}) {
  const kept = new Map<string, string>();
  const calls: string[] = [];
  const invoke = async (command: string, args: Record<string, unknown>) => {
    calls.push(`${command} ${JSON.stringify(args)}`);
    await new Promise((r) => setTimeout(r, command === "store_desktop_token" ? 5 : 0));
    const server = (args.serviceUrl as string | undefined) ?? runServer;
    if (command === "get_desktop_token") return kept.get(runServer) ?? null;
    if (options.keyring === false) throw new Error("The sign-in is kept until Tessel Docs quits: No keyring answered");
    if (command === "store_desktop_token") kept.set(server, args.token as string);
    if (command === "clear_desktop_token") kept.delete(server);
    return null;
  };
  return { kept, calls, invoke };
}

function memoryStorage(entries: Record<string, string> = {}) {
  const m = new Map(Object.entries(entries));
  return {
    map: m,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, String(v)),
    removeItem: (k: string) => void m.delete(k),
  };
}

const BUILD_DEFAULT = "http://127.0.0.1:8787";

function setup(opts: { desktop?: boolean; runServer?: string; legacy?: Record<string, string>; keyring?: boolean } = {}) {
  const shell = fakeShell(opts.runServer ?? "http://127.0.0.1:8787", { keyring: opts.keyring });
  const storage = memoryStorage(opts.legacy);
  const warnings: string[] = [];
  const env: DesktopTokenEnv = {
    desktop: opts.desktop ?? true,
    invoke: shell.invoke,
    storage: () => storage,
    warn: (w) => warnings.push(w),
  };
  return { shell, storage, warnings, store: createDesktopTokenStore(env) };
}

describe("the desktop token lives in the shell's keyring, the page holds it in memory", () => {
  it("is read from the shell at start, replaced and forgotten through it, and never written to web storage", async () => {
    const { shell, storage, store } = setup();
    shell.kept.set("http://127.0.0.1:8787", "t-kept");
    expect(store.read()).toBeNull();
    await store.load(BUILD_DEFAULT);
    expect(store.read()).toBe("t-kept");

    await store.store("t-new");
    expect(shell.kept.get("http://127.0.0.1:8787")).toBe("t-new");
    await store.store("t-new"); // the same replacement again is not sent again
    expect(shell.calls.filter((c) => c.startsWith("store_desktop_token"))).toHaveLength(1);

    const gone = store.remove();
    expect(store.read()).toBeNull(); // at once: the sign-out request goes without it
    await gone;
    expect(shell.kept.size).toBe(0);
    expect(storage.map.size).toBe(0);
  });

  it("writes reach the shell in the order they were made", async () => {
    const { shell, store } = setup();
    await store.load(BUILD_DEFAULT);
    // A slow store of a replacement token followed at once by a sign-out.
    void store.store("t-replacement");
    await store.remove();
    expect(shell.calls.slice(-2)).toEqual(['store_desktop_token {"token":"t-replacement"}', "clear_desktop_token {}"]);
    expect(shell.kept.size).toBe(0);
  });

  it("outside the shell there is no token, and nothing is asked or moved", async () => {
    const { shell, storage, store } = setup({ desktop: false, legacy: { [LEGACY_TOKEN_KEY]: "t-web" } });
    await store.load(BUILD_DEFAULT);
    await store.store("t-header");
    await store.remove();
    expect(store.read()).toBeNull();
    expect(shell.calls).toEqual([]);
    expect(storage.getItem(LEGACY_TOKEN_KEY)).toBe("t-web");
  });

  it("without a keyring the token serves this page and the failure is told without the token", async () => {
    const { store, warnings } = setup({ keyring: false });
    await store.load(BUILD_DEFAULT);
    await store.store("t-secret");
    expect(store.read()).toBe("t-secret");
    expect(warnings).toEqual(["[desktop-token] store_desktop_token failed: The sign-in is kept until Tessel Docs quits: No keyring answered"]);
  });
});

describe("a token an earlier version left in web storage", () => {
  it.each([
    [
      "recorded with its server, this run's",
      { [LEGACY_TOKEN_KEY]: "t-old", [LEGACY_TOKEN_SERVICE_KEY]: "https://team.example.org" },
      "https://team.example.org",
      "t-old",
    ],
    ["without a server: the build's default issued it", { [LEGACY_TOKEN_KEY]: "t-old" }, "http://127.0.0.1:8787", "t-old"],
    [
      "of another server: kept for it, not used on this one",
      { [LEGACY_TOKEN_KEY]: "t-old", [LEGACY_TOKEN_SERVICE_KEY]: "http://127.0.0.1:8787" },
      "https://team.example.org",
      null,
    ],
  ] as [string, Record<string, string>, string, string | null][])("%s", async (_name, legacy, runServer, expected) => {
    const { shell, storage, store } = setup({ legacy, runServer });
    await store.load(BUILD_DEFAULT);
    expect(store.read()).toBe(expected);
    expect(shell.kept.get(legacy[LEGACY_TOKEN_SERVICE_KEY] ?? "http://127.0.0.1:8787")).toBe("t-old");
    expect(storage.map.size).toBe(0);
    // Moved before the page reads: the first request already carries it.
    expect(shell.calls.map((c) => c.split(" ")[0])).toEqual(["store_desktop_token", "get_desktop_token"]);
    // The next start finds nothing left to move.
    const again = createDesktopTokenStore({ desktop: true, invoke: shell.invoke, storage: () => storage, warn: () => {} });
    await again.load(BUILD_DEFAULT);
    expect(shell.calls.filter((c) => c.startsWith("store_desktop_token"))).toHaveLength(1);
  });

  it("leaves web storage even when no keyring takes it", async () => {
    const { storage, store, warnings } = setup({ keyring: false, legacy: { [LEGACY_TOKEN_KEY]: "t-old" } });
    await store.load(BUILD_DEFAULT);
    expect(storage.map.size).toBe(0);
    expect(warnings.join("\n")).not.toContain("t-old");
  });

  it("a lone server entry or an empty token is cleared without a call", async () => {
    const { shell, storage, store } = setup({ legacy: { [LEGACY_TOKEN_KEY]: "", [LEGACY_TOKEN_SERVICE_KEY]: "https://team.example.org" } });
    await store.load(BUILD_DEFAULT);
    expect(storage.map.size).toBe(0);
    expect(shell.calls).toEqual(["get_desktop_token {}"]);
  });
});
