import { after, before } from "node:test";
import { startService, type RunningService, type ServiceOptions } from "../src/service.ts";

/** Starts a fresh service (in-memory database) for the enclosing test file. */
export function useService(options: ServiceOptions = {}): { readonly svc: RunningService } {
  const holder = {} as { svc: RunningService };
  before(async () => {
    holder.svc = await startService(options);
  });
  after(async () => {
    await holder.svc.close();
  });
  return holder;
}

export const CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

/** The desktop login address the shell opens, plus the form's `user` field. */
export function desktopLogin(base: string, redirect: string, user: string): string {
  return (
    `${base}/auth/login?redirect_uri=${encodeURIComponent(redirect)}&desktop=1` +
    `&code_challenge=${CHALLENGE}&code_challenge_method=S256&user=${user}`
  );
}

/** Signs `user` in through the desktop login page and returns the token from the redirect. */
export async function signIn(base: string, user: string): Promise<string> {
  const res = await fetch(desktopLogin(base, "http://127.0.0.1:50123/callback", user), { redirect: "manual" });
  if (res.status !== 302) throw new Error(`login answered ${res.status}`);
  const token = new URL(res.headers.get("location")!).searchParams.get("token");
  if (!token) throw new Error("no token in redirect");
  return token;
}
