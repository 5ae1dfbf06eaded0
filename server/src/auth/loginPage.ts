// The stand-in's sign-in page: one field, the name of a test user. The form sends
// the page's own query back (method GET) with `user` added.
import { escapeHtml } from "../http.ts";

export const PASSED_THROUGH = ["redirect_uri", "desktop", "code_challenge", "code_challenge_method"] as const;

export function loginPage(query: URLSearchParams, error?: string): string {
  const hidden = PASSED_THROUGH.filter((k) => query.has(k))
    .map((k) => `<input type="hidden" name="${k}" value="${escapeHtml(query.get(k)!)}">`)
    .join("\n      ");
  const problem = error ? `<p class="error" role="alert">${escapeHtml(error)}</p>` : "";
  return `<!doctype html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Sign in (local stand-in)</title>
  <style>
    body { font-family: system-ui, sans-serif; background: #fafaf9; display: flex; min-height: 100vh;
           align-items: center; justify-content: center; margin: 0; }
    form { background: white; padding: 32px; border-radius: 8px; border: 1px solid rgba(0,0,0,.08); }
    .error { color: #b91c1c; }
  </style>
</head>
<body>
  <form id="login" method="get" action="/auth/login">
    <h1>Sign in as a test user</h1>
    ${problem}
    <label>User name <input name="user" autocomplete="username" required pattern="[A-Za-z0-9._\\-]{1,64}"></label>
      ${hidden}
    <button type="submit">Sign in</button>
  </form>
</body>
</html>
`;
}

export function signedInPage(email: string): string {
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Signed in</title></head>
<body><p>Signed in as ${escapeHtml(email)}.</p></body></html>
`;
}
