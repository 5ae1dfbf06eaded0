// What signing in, out and loading the user do, apart from React so both
// environments can be exercised directly.
import { serviceUrl } from "../service/apiUrl";
import type { ServiceAnswer, ServiceRequestOptions } from "../service/serviceRequest";
import { STUB_USER, userFromProfile, type AuthUser } from "./user";

export interface AuthState {
  isLoading: boolean;
  isAuthenticated: boolean;
  user: AuthUser | null;
  isUsingStubUser: boolean;
}

export const INITIAL_AUTH_STATE: AuthState = { isLoading: true, isAuthenticated: false, user: null, isUsingStubUser: false };
export const STUB_AUTH_STATE: AuthState = { isLoading: false, isAuthenticated: true, user: STUB_USER, isUsingStubUser: true };
const SIGNED_OUT: AuthState = { isLoading: false, isAuthenticated: false, user: null, isUsingStubUser: false };

export interface AuthEnv {
  desktop: boolean;
  request<T>(url: string, options?: ServiceRequestOptions): Promise<ServiceAnswer<T>>;
  /** Forgets the desktop token; settles once the shell has forgotten it too. */
  removeToken(): void | Promise<void>;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  getApiUrl(): string;
  currentHref(): string;
  navigate(url: string): void;
  reload(): void;
}

/**
 * The state after the first /auth/me answer; `previous` is kept for unexpected statuses.
 * Only the service's 401 ends a desktop session: offline, the token is kept for the
 * next start and the stub user stands in meanwhile.
 */
export async function loadUser(env: AuthEnv, previous: AuthState): Promise<AuthState> {
  const signedOut = (): AuthState => (env.desktop ? STUB_AUTH_STATE : SIGNED_OUT);
  try {
    const answer = await env.request<{ profile?: Record<string, string> }>(serviceUrl("/auth/me"), {
      headers: { "x-platform": env.desktop ? "desktop" : "web", "x-app-version": "unknown" },
    });
    if (answer.status === 200 && answer.data?.profile) {
      return { isLoading: false, isAuthenticated: true, user: userFromProfile(answer.data.profile), isUsingStubUser: false };
    }
    if (answer.status === 401) {
      if (env.desktop) void env.removeToken();
      return signedOut();
    }
    return { ...previous, isLoading: false };
  } catch {
    return signedOut();
  }
}

export function signInUrl(apiUrl: string, redirect: string | undefined, currentHref: string): string {
  const value = redirect ?? encodeURIComponent(currentHref);
  return `${apiUrl}/auth/login?${new URLSearchParams({ redirect_uri: value }).toString()}`;
}

export async function handleSignIn(env: AuthEnv, redirect?: string): Promise<void> {
  if (env.desktop) {
    // The token event reloads the page when the browser sign-in completes.
    await env.invoke("start_oauth_flow", { apiUrl: env.getApiUrl() }).catch(() => undefined);
    return;
  }
  env.navigate(signInUrl(env.getApiUrl(), redirect, env.currentHref()));
}

/**
 * Resolves to the state to show; the page reloads on success. The sign-out request
 * carries the desktop token, so the service ends that session; only then is the token
 * forgotten (also when the request fails: the user asked to be signed out).
 */
export async function logout(env: AuthEnv, current: AuthState): Promise<AuthState> {
  try {
    await env.request(serviceUrl("/auth/signout"), { method: "POST" });
    // Before the reload: the next page asks the shell for the token at its start.
    if (env.desktop) await env.removeToken();
    const next = env.desktop ? STUB_AUTH_STATE : SIGNED_OUT;
    env.reload();
    return next;
  } catch {
    if (env.desktop) void env.removeToken();
    return current;
  }
}
