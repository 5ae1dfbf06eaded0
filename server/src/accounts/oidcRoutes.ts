// Sign-in through the configured OpenID Connect provider. The login page's query
// (the desktop's loopback redirect and challenge) waits in the database under a
// one-time state while the browser visits the provider, so whichever instance the
// provider sends the browser back to can finish the sign-in.
import { randomBytes } from "node:crypto";
import { signedInReply, checkLoginQuery, type LoginRequest } from "../routes/auth.ts";
import { HttpError, html, redirect, type Reply } from "../http.ts";
import { log } from "../logger.ts";
import type { Ctx, Router } from "../router.ts";
import { PAGE_HEADERS, accountPage } from "./page.ts";
import { OidcClient, OidcError, type IdClaims } from "./oidcClient.ts";
import { PASSED_THROUGH } from "../auth/loginPage.ts";
import { findAccount, normaliseEmail } from "./store.ts";
import { endAllSessions, findOrCreateAccountUser, startSession, userById } from "./users.ts";
import { recheckDocumentSockets } from "../routes/wsDocument.ts";
import type { User } from "../auth/sessions.ts";

const STATE_VALID_MS = 10 * 60 * 1000;
const random = () => randomBytes(32).toString("base64url");

export function registerOidcRoutes(router: Router): void {
  const settings = router.config.settings;
  const oidc = settings.oidc;
  if (!oidc) return;
  const client = new OidcClient(oidc);
  const db = router.db;
  const callbackUrl = () => `${router.config.baseUrl}/auth/oidc/callback`;

  const problem = (query: URLSearchParams, status: number, error: string): Reply =>
    html(accountPage({ kind: "sign-in", query, error, signUpOpen: settings.signUp, provider: oidc.name }), status, PAGE_HEADERS);

  router.get("/auth/oidc/start", async (ctx) => {
    try {
      checkLoginQuery(ctx.query, router.config.baseUrl);
    } catch (e) {
      if (e instanceof HttpError) return problem(ctx.query, e.status, e.message);
      throw e;
    }
    const login: Record<string, string> = {};
    for (const k of PASSED_THROUGH) if (ctx.query.has(k)) login[k] = ctx.query.get(k)!;
    const [state, nonce, verifier] = [random(), random(), random()];
    await db.run("DELETE FROM oidc_states WHERE expires_at <= ?", [Date.now()]);
    await db.run("INSERT INTO oidc_states (state, nonce, verifier, login, expires_at) VALUES (?, ?, ?, ?, ?)", [
      state,
      nonce,
      verifier,
      JSON.stringify(login),
      Date.now() + STATE_VALID_MS,
    ]);
    try {
      return redirect(await client.authorizationUrl(callbackUrl(), state, nonce, verifier));
    } catch (err) {
      log.error("OpenID provider unreachable", { error: err });
      return problem(ctx.query, 502, `${oidc.name} cannot be reached just now. Try again, or sign in with your password.`);
    }
  });

  router.get("/auth/oidc/callback", async (ctx) => {
    const state = ctx.query.get("state") ?? "";
    // Taken, not read: a state serves one return from the provider.
    const row = await db.get<{ nonce: string; verifier: string; login: string; expires_at: number | string }>(
      "DELETE FROM oidc_states WHERE state = ? RETURNING nonce, verifier, login, expires_at",
      [state],
    );
    const none = new URLSearchParams();
    if (!row || Number(row.expires_at) <= Date.now()) {
      return problem(none, 400, `This sign-in with ${oidc.name} has expired or was already used. Start again.`);
    }
    const query = new URLSearchParams(JSON.parse(row.login) as Record<string, string>);
    if (ctx.query.has("error")) return problem(query, 401, `${oidc.name} did not sign you in. Try again.`);
    const code = ctx.query.get("code");
    if (!code) return problem(query, 400, `${oidc.name} sent no sign-in code. Try again.`);

    let claims: IdClaims;
    try {
      claims = await client.exchange(code, callbackUrl(), row.verifier, row.nonce);
    } catch (err) {
      log.warn("OpenID sign-in refused", { reason: err instanceof OidcError ? err.message : "exchange failed", error: err });
      return problem(query, 401, `The sign-in with ${oidc.name} could not be checked. Try again.`);
    }
    const user = await userFor(ctx, claims);
    if (typeof user === "string") return problem(query, 403, user);
    const request: LoginRequest = checkLoginQuery(query, router.config.baseUrl);
    const token = await startSession(ctx.db, user, request.challenge, settings.sessionDays);
    log.info("signed in", { user: user.publicID, provider: oidc.issuer, desktop: request.desktop });
    return signedInReply(ctx, request, user, token, settings.sessionDays * 86_400);
  });

  /** The user of a provider account, linked on first sign-in; or why there is none. */
  async function userFor(ctx: Ctx, claims: IdClaims): Promise<User | string> {
    const linked = await db.get<{ user_id: number | string }>("SELECT user_id FROM oidc_identities WHERE issuer = ? AND subject = ?", [
      oidc!.issuer,
      claims.sub,
    ]);
    if (linked) return (await userById(ctx.db, Number(linked.user_id))) ?? "This account no longer exists.";
    // An address is only believed when the provider vouches for it: otherwise anyone
    // could name a colleague's address at the provider and take over their account.
    if (!claims.email || claims.email_verified !== true) {
      return `Your ${oidc!.name} account has no verified e-mail address, which this server needs.`;
    }
    const email = normaliseEmail(claims.email);
    const account = await findAccount(db, email);
    let user = account ? await userById(ctx.db, account.userId) : null;
    if (account && user) {
      // The provider has verified the address; the password sign-up never did. Whoever
      // chose that password may not be its owner, so it goes, with every session it opened.
      await db.run("DELETE FROM accounts WHERE user_id = ?", [account.userId]);
      const ended = await endAllSessions(ctx.db, account.userId);
      await recheckDocumentSockets(ctx.db);
      log.info("password account joined to its provider account", { user: user.publicID, sessionsEnded: ended });
    }
    if (!user) {
      const existing = await db.get<{ id: number | string }>("SELECT id FROM users WHERE name = ?", [email]);
      if (!existing && !settings.signUp) return "This server does not take new accounts. Ask its administrator for one.";
      const name = claims.name ?? ([claims.given_name, claims.family_name].filter(Boolean).join(" ") || email.split("@")[0]!);
      user = await findOrCreateAccountUser(ctx.db, email, name);
    }
    await db.run("INSERT INTO oidc_identities (issuer, subject, user_id) VALUES (?, ?, ?) ON CONFLICT DO NOTHING", [oidc!.issuer, claims.sub, user.id]);
    return user;
  }
}
