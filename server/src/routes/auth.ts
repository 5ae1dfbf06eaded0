// Sign-in for the interface and the shell: the login page (browser and desktop
// variants), the current user and sign-out.
import { loginPage, signedInPage } from "../auth/loginPage.ts";
import { SESSION_COOKIE, SESSION_MAX_AGE_S, createSession, currentUser, endSession, findOrCreateUser, presentedTokens, type User } from "../auth/sessions.ts";
import { HttpError, html, json, redirect, type Reply } from "../http.ts";
import type { Ctx, Router } from "../router.ts";
import { recheckDocumentSockets } from "./wsDocument.ts";

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

// The login page only ever sends a session back to this machine: a loopback page
// (the shell's callback server, any path, or a dev server), the shell's own origin,
// or a path of this service. Anything else would be an open redirect carrying a
// session. The value is parsed, never matched as text: browsers drop tabs and line
// breaks and read "\\" as "/", so "/\t/evil.example" is a protocol-relative address.
export function checkRedirectUri(raw: string, baseUrl: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what is refused
  if (/[\u0000-\u001f\u007f\\]/.test(raw)) {
    throw new HttpError(400, "redirect_uri must not contain control characters or backslashes");
  }
  if (raw.startsWith("/")) {
    if (raw.startsWith("//")) throw new HttpError(400, "redirect_uri is not a valid address");
    const base = new URL(baseUrl);
    const url = new URL(raw, base);
    if (url.origin !== base.origin) throw new HttpError(400, "redirect_uri must stay on this service");
    return url.href;
  }
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    // The browser interface encodes its page address before the query serialiser
    // encodes it again, so the value arrives still percent-encoded once.
    let decoded: string | null = null;
    try {
      decoded = decodeURIComponent(raw);
    } catch {
      decoded = null;
    }
    if (decoded === null || decoded === raw) throw new HttpError(400, "redirect_uri is not a valid address");
    return checkRedirectUri(decoded, baseUrl);
  }
  const loopback = (url.protocol === "http:" || url.protocol === "https:") && LOOPBACK_HOSTS.has(url.hostname);
  const shell = url.protocol === "app:" && url.hostname === "localhost";
  if ((!loopback && !shell) || url.username || url.password) {
    throw new HttpError(400, "redirect_uri must point to this machine (loopback)");
  }
  return url.href;
}

// Secure whenever people reach the service over TLS (a team's server behind its proxy).
export function sessionCookie(ctx: Ctx, token: string, maxAge: number): string {
  const secure = ctx.config.baseUrl.startsWith("https:") ? "; Secure" : "";
  return `${SESSION_COOKIE}=${token}; Path=/; HttpOnly; SameSite=Strict; Max-Age=${maxAge}${secure}`;
}

export interface LoginRequest {
  redirectUri: string | null;
  challenge: string | null;
  desktop: boolean;
}

/** The login page's query (desktop or browser variant) checked; throws HttpError(400). */
export function checkLoginQuery(q: URLSearchParams, baseUrl: string): LoginRequest {
  const redirectUri = q.has("redirect_uri") ? checkRedirectUri(q.get("redirect_uri")!, baseUrl) : null;
  const method = q.get("code_challenge_method");
  const challenge = q.get("code_challenge");
  if (method !== null && method !== "S256") throw new HttpError(400, "code_challenge_method must be S256");
  if (challenge !== null && !CHALLENGE.test(challenge)) throw new HttpError(400, "code_challenge must be 43 base64url characters");
  if (method !== null && challenge === null) throw new HttpError(400, "code_challenge is missing");
  return { redirectUri, challenge, desktop: q.get("desktop") === "1" };
}

/** Where a browser goes once `token` was made for `user`. */
export function signedInReply(ctx: Ctx, login: LoginRequest, user: User, token: string, maxAgeS: number): Reply {
  // The answer carries a session: never kept by a cache on the way.
  const cookie = { "set-cookie": sessionCookie(ctx, token, maxAgeS), "cache-control": "no-store" };
  if (login.redirectUri === null) return html(signedInPage(user.email), 200, cookie);
  // The desktop variant hands the token to the shell's loopback callback; a
  // browser page gets only the cookie, so the token stays out of its history.
  // A form post is answered with 303 so the browser follows with a GET.
  const status = ctx.req.method === "POST" ? 303 : 302;
  if (!login.desktop) return { ...redirect(login.redirectUri, cookie), status };
  const target = new URL(login.redirectUri);
  target.searchParams.set("token", token);
  return { ...redirect(target.toString(), cookie), status };
}

async function login(ctx: Ctx): Promise<Reply> {
  const q = ctx.query;
  const problem = (status: number, message: string) => html(loginPage(q, message), status);
  let request: LoginRequest;
  try {
    request = checkLoginQuery(q, ctx.config.baseUrl);
  } catch (e) {
    if (e instanceof HttpError) return problem(e.status, e.message);
    throw e;
  }
  const name = q.get("user");
  if (name === null) return html(loginPage(q));
  let user;
  try {
    user = await findOrCreateUser(ctx.db, name);
  } catch (e) {
    if (e instanceof HttpError) return problem(e.status, e.message);
    throw e;
  }
  const token = await createSession(ctx.db, user, request.challenge);
  return signedInReply(ctx, request, user, token, SESSION_MAX_AGE_S);
}

export function registerAuthRoutes(router: Router): void {
  // A team's server signs people in with their accounts (src/accounts/routes.ts);
  // the any-name page and its shortcut exist only in the stand-in.
  const standIn = router.config.settings.mode !== "team";
  if (standIn) router.get("/auth/login", login);

  router.get("/auth/me", async (ctx) => {
    const user = await currentUser(ctx);
    if (!user) return json({ error: "Not signed in" }, 401);
    return json({
      profile: {
        email: user.email,
        publicID: user.publicID,
        wosFirstName: user.firstName,
        wosLastName: user.lastName,
        wosProfilePictureUrl: user.pictureUrl,
      },
    });
  });

  router.post("/auth/signout", async (ctx) => {
    for (const token of presentedTokens(ctx)) await endSession(ctx.db, token);
    // Sockets opened with the ended session lose their access with it.
    await recheckDocumentSockets(ctx.db);
    return json({ success: true }, 200, { "set-cookie": sessionCookie(ctx, "", 0) });
  });

  // For tests of other areas: a session without going through the login page.
  if (standIn)
    router.post("/dev/sign-in", async (ctx) => {
      const body = (await ctx.json()) as { user?: unknown } | undefined;
      if (typeof body?.user !== "string") throw new HttpError(400, 'Body must be {"user": "<name>"}');
      const user = await findOrCreateUser(ctx.db, body.user);
      return json({ token: await createSession(ctx.db, user), publicID: user.publicID, email: user.email });
    });
}
