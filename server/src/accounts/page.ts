// The team server's sign-in and sign-up pages. Both post to the service (never GET:
// a password must not end up in an address, a history or a proxy's log) and carry
// the desktop sign-in's query through as hidden fields.
import { PASSED_THROUGH } from "../auth/loginPage.ts";
import { escapeHtml } from "../http.ts";
import { MIN_PASSWORD_LENGTH } from "./passwords.ts";

export type PageKind = "sign-in" | "sign-up";

/**
 * For every answer carrying this page: no script, no framing (a password form inside
 * another site's frame can be clicked through), nothing cached. No form-action rule:
 * browsers apply it to the redirect to the desktop's loopback address as well.
 */
export const PAGE_HEADERS = {
  "content-security-policy": "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; base-uri 'none'",
  "cache-control": "no-store",
  "x-frame-options": "DENY",
} as const;

export interface PageState {
  kind: PageKind;
  /** The desktop sign-in parameters (redirect_uri, desktop, code_challenge, ...). */
  query: URLSearchParams;
  error?: string;
  email?: string;
  name?: string;
  signUpOpen: boolean;
  /** The OpenID Connect provider's name, when one is configured. */
  provider?: string;
}

const STYLE = `
    body { font-family: system-ui, sans-serif; background: #fafaf9; display: flex; min-height: 100vh;
           align-items: center; justify-content: center; margin: 0; color: rgb(30, 25, 25); }
    form { background: white; padding: 32px; border-radius: 8px; border: 1px solid rgba(0,0,0,.08);
           display: flex; flex-direction: column; gap: 12px; width: 320px; }
    label { display: flex; flex-direction: column; gap: 4px; font-size: 14px; }
    input { font: inherit; padding: 8px; border: 1px solid rgba(0,0,0,.2); border-radius: 6px; }
    button { font: inherit; padding: 8px; border-radius: 6px; border: 0; background: #1e1919; color: white; }
    .error { color: #b91c1c; margin: 0; }
    .switch { font-size: 14px; margin: 0; }`;

function hiddenFields(query: URLSearchParams): string {
  return PASSED_THROUGH.filter((k) => query.has(k))
    .map((k) => `<input type="hidden" name="${k}" value="${escapeHtml(query.get(k)!)}">`)
    .join("\n    ");
}

function otherPageLink(state: PageState): string {
  const q = new URLSearchParams();
  for (const k of PASSED_THROUGH) if (state.query.has(k)) q.set(k, state.query.get(k)!);
  if (state.kind === "sign-in") {
    if (!state.signUpOpen) return "";
    q.set("signup", "1");
    return `<p class="switch">No account yet? <a href="/auth/login?${escapeHtml(q.toString())}">Create one</a></p>`;
  }
  return `<p class="switch">Have an account? <a href="/auth/login?${escapeHtml(q.toString())}">Sign in</a></p>`;
}

function providerLink(state: PageState): string {
  if (!state.provider) return "";
  const q = new URLSearchParams();
  for (const k of PASSED_THROUGH) if (state.query.has(k)) q.set(k, state.query.get(k)!);
  return `<p class="switch"><a href="/auth/oidc/start?${escapeHtml(q.toString())}">Sign in with ${escapeHtml(state.provider)}</a></p>`;
}

export function accountPage(state: PageState): string {
  const signUp = state.kind === "sign-up";
  const title = signUp ? "Create your account" : "Sign in";
  const problem = state.error ? `<p class="error" role="alert">${escapeHtml(state.error)}</p>` : "";
  const nameField = signUp
    ? `<label>Name <input name="name" autocomplete="name" required maxlength="200" value="${escapeHtml(state.name ?? "")}"></label>`
    : "";
  const passwordHint = signUp ? ` minlength="${MIN_PASSWORD_LENGTH}"` : "";
  return `<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width, initial-scale=1">
  <title>${title} · Tessel Docs</title>
  <style>${STYLE}
  </style>
</head>
<body>
  <form id="${state.kind}" method="post" action="${signUp ? "/auth/signup" : "/auth/login"}">
    <h1>${title}</h1>
    ${problem}
    ${nameField}
    <label>E-mail address <input name="email" type="email" autocomplete="email" required maxlength="254" value="${escapeHtml(state.email ?? "")}"></label>
    <label>Password <input name="password" type="password" autocomplete="${signUp ? "new-password" : "current-password"}" required${passwordHint}></label>
    ${hiddenFields(state.query)}
    <button type="submit">${signUp ? "Create account" : "Sign in"}</button>
    ${providerLink(state)}
    ${otherPageLink(state)}
  </form>
</body>
</html>
`;
}
