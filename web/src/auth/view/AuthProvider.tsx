import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke, listen } from "../../platform/bridge";
import { getApiUrl, serviceRequest } from "../../service";
import { INITIAL_AUTH_STATE, STUB_AUTH_STATE, handleSignIn as signIn, loadUser, logout as signOut, type AuthEnv, type AuthState } from "../authActions";
import { isDesktop } from "../../platform/desktop";
import { hasWindow, navigateTo, pageAddress, reloadPage } from "../../platform/page";
import { removeDesktopToken, storeDesktopToken } from "../../storage/desktopToken";

export interface AuthValue extends AuthState {
  logout(): Promise<void>;
  handleSignIn(redirect?: string): Promise<void>;
}

export const AuthContext = createContext<AuthValue | null>(null);

declare global {
  interface Window {
    startDesktopAuth?: () => Promise<void>;
  }
}

function browserEnv(): AuthEnv {
  return {
    desktop: isDesktop(),
    request: serviceRequest,
    removeToken: removeDesktopToken,
    invoke: (name, args) => invoke(name, args),
    getApiUrl,
    currentHref: pageAddress,
    navigate: navigateTo,
    reload: reloadPage,
  };
}

export function AuthProvider({ children, shouldUseStubUser = false }: { children: ReactNode; shouldUseStubUser?: boolean }) {
  const [state, setState] = useState<AuthState>(shouldUseStubUser ? STUB_AUTH_STATE : INITIAL_AUTH_STATE);
  const env = useMemo(browserEnv, []);
  const stateRef = useRef(state);
  stateRef.current = state;

  useEffect(() => {
    if (shouldUseStubUser || !env.desktop) return;
    const unlisten = listen<string>("oauth-token-received", (event) => {
      // The shell holds the token already; handing it over again costs nothing and
      // makes sure the reloaded page finds it. The shell answers the page from memory,
      // so a keyring waiting on an unlock prompt need not hold the reload up for long.
      const handedOver = storeDesktopToken(String(event.payload));
      void Promise.race([handedOver, new Promise((resolve) => setTimeout(resolve, 2000))])
        .then(() => env.reload())
        .catch(() => {
          /* a failed reload leaves the old session in place */
        });
    });
    window.startDesktopAuth = () => signIn(env);
    return unlisten;
  }, [env, shouldUseStubUser]);

  useEffect(() => {
    if (shouldUseStubUser) return;
    let live = true;
    void loadUser(env, stateRef.current).then((next) => {
      if (live) setState(next);
    });
    return () => {
      live = false;
    };
  }, [env, shouldUseStubUser]);

  // A plain marker of the session kind on the page root, for styles and automation.
  useEffect(() => {
    if (!hasWindow()) return;
    const kind = state.isLoading ? "loading" : state.isUsingStubUser ? "stub" : state.isAuthenticated ? "signed-in" : "signed-out";
    document.documentElement.dataset.authState = kind;
  }, [state]);

  const logout = useCallback(async () => setState(await signOut(env, stateRef.current)), [env]);
  const handleSignIn = useCallback((redirect?: string) => signIn(env, redirect), [env]);
  const value = useMemo<AuthValue>(() => ({ ...state, logout, handleSignIn }), [state, logout, handleSignIn]);

  // In a plain browser's cloud space the identity provider's own component could wrap
  // the tree here; nothing in the program uses it, so it is not mounted.
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}
