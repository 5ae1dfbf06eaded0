import { describe, expect, it } from "vitest";
import type { ServiceRequestOptions } from "../service/serviceRequest";
import { INITIAL_AUTH_STATE, STUB_AUTH_STATE, handleSignIn, loadUser, logout, signInUrl, type AuthEnv } from "./authActions";

function env(desktop: boolean, reply: (url: string) => { status: number; data: unknown } | Error) {
  const log: string[] = [];
  const e: AuthEnv = {
    desktop,
    request: async <T>(url: string, options?: ServiceRequestOptions) => {
      log.push(`${options?.method ?? "GET"} ${url} ${JSON.stringify(options?.headers ?? {})}`);
      const r = reply(url);
      if (r instanceof Error) throw r;
      return { ...r, headers: {} } as { data: T; status: number; headers: Record<string, string> };
    },
    removeToken: () => {
      log.push("remove-token");
    },
    invoke: async (name, args) => {
      log.push(`invoke ${name} ${JSON.stringify(args)}`);
      throw new Error("shell said no");
    },
    getApiUrl: () => "http://svc.test",
    currentHref: () => "app://localhost/doc/x?y=1",
    navigate: (url) => log.push(`navigate ${url}`),
    reload: () => log.push("reload"),
  };
  return { e, log };
}

const profile = { profile: { email: "a@b.test", publicID: "u1", wosFirstName: "Ada" } };

describe("loading the user", () => {
  it("200 sets the user from the profile and sends the platform headers", async () => {
    const { e, log } = env(true, () => ({ status: 200, data: profile }));
    expect(await loadUser(e, INITIAL_AUTH_STATE)).toEqual({
      isLoading: false,
      isAuthenticated: true,
      isUsingStubUser: false,
      user: { email: "a@b.test", wosEmail: "a@b.test", wosId: "u1", wosFirstName: "Ada", wosLastName: "", wosProfilePictureUrl: "" },
    });
    expect(log[0]).toBe('GET REPLACE_WITH_API_URL/auth/me {"x-platform":"desktop","x-app-version":"unknown"}');
  });

  it.each([
    ["desktop 401", true, { status: 401, data: {} }, STUB_AUTH_STATE, true],
    // Offline is not signed out: the token stays for the next start.
    ["desktop offline", true, new Error("network"), STUB_AUTH_STATE, false],
    ["desktop other status keeps state", true, { status: 503, data: {} }, { ...INITIAL_AUTH_STATE, isLoading: false }, false],
    ["browser 401", false, { status: 401, data: {} }, { isLoading: false, isAuthenticated: false, user: null, isUsingStubUser: false }, false],
    ["browser other status keeps state", false, { status: 500, data: {} }, { ...INITIAL_AUTH_STATE, isLoading: false }, false],
  ] as const)("%s", async (_n, desktop, reply, expected, tokenRemoved) => {
    const { e, log } = env(desktop, () => reply as never);
    expect(await loadUser(e, INITIAL_AUTH_STATE)).toEqual(expected);
    expect(log.includes("remove-token")).toBe(tokenRemoved);
  });
});

describe("signing in and out", () => {
  it("browser sign-in encodes the current address twice; a given redirect once", () => {
    expect(signInUrl("http://svc.test", undefined, "app://x/a b")).toBe("http://svc.test/auth/login?redirect_uri=app%253A%252F%252Fx%252Fa%2520b");
    expect(signInUrl("http://svc.test", "http://r.test/", "ignored")).toBe("http://svc.test/auth/login?redirect_uri=http%3A%2F%2Fr.test%2F");
  });

  it("desktop sign-in starts the shell flow and ignores its failure", async () => {
    const { e, log } = env(true, () => ({ status: 200, data: {} }));
    await handleSignIn(e, "ignored");
    expect(log).toEqual(['invoke start_oauth_flow {"apiUrl":"http://svc.test"}']);
  });

  it("desktop logout signs out with the token still stored, then forgets it, uses the stub user and reloads", async () => {
    const { e, log } = env(true, () => ({ status: 200, data: {} }));
    expect(await logout(e, INITIAL_AUTH_STATE)).toEqual(STUB_AUTH_STATE);
    expect(log).toEqual(["POST REPLACE_WITH_API_URL/auth/signout {}", "remove-token", "reload"]);
  });

  it("desktop logout reloads only once the shell has forgotten the token", async () => {
    const { e, log } = env(true, () => ({ status: 200, data: {} }));
    e.removeToken = () => new Promise<void>((resolve) => setTimeout(() => resolve(void log.push("token-gone")), 5));
    await logout(e, INITIAL_AUTH_STATE);
    expect(log).toEqual(["POST REPLACE_WITH_API_URL/auth/signout {}", "token-gone", "reload"]);
  });

  it("a failed logout does not reload; the desktop token is forgotten anyway", async () => {
    const { e, log } = env(true, () => new Error("offline"));
    await logout(e, INITIAL_AUTH_STATE);
    expect(log).toEqual(["POST REPLACE_WITH_API_URL/auth/signout {}", "remove-token"]);
  });
});
