// Sign-up and sign-in of a team's server, and sign-out everywhere. The desktop's
// loopback sign-in is the same road as in the stand-in: the shell opens
// /auth/login with its redirect and PKCE challenge, and a correct password sends
// the browser back to the loopback address with the token.
import { checkLoginQuery, sessionCookie, signedInReply, type LoginRequest } from "../routes/auth.ts";
import { recheckDocumentSockets } from "../routes/wsDocument.ts";
import { requireUser, type User } from "../auth/sessions.ts";
import { HttpError, html, json, readBody, type Reply } from "../http.ts";
import { log } from "../logger.ts";
import type { Ctx, Router } from "../router.ts";
import { PAGE_HEADERS, accountPage, type PageKind } from "./page.ts";
import { hashPassword, passwordProblem, spendVerifyTime, verifyPassword } from "./passwords.ts";
import { attemptFailed, attemptSucceeded, clientAddress, waitBeforeAttempt, waitText } from "./rateLimit.ts";
import { findAccount, insertAccount, isEmail, normaliseEmail } from "./store.ts";
import { createAccountUser, endAllSessions, startSession, userById } from "./users.ts";

class AddressTaken extends Error {}

const FORM_LIMIT = 64 * 1024;

export const TEXTS = {
  missing: "Enter your e-mail address and password.",
  wrong: "The e-mail address or the password is wrong.",
  badEmail: "Enter a valid e-mail address, like name@example.com.",
  noName: "Enter your name.",
  taken: "An account with this e-mail address already exists. Sign in instead.",
  closed: "This server does not take new accounts. Ask its administrator for one.",
} as const;

/** The posted form (URL-encoded, as the page sends it, or a JSON object of texts). */
async function formOf(ctx: Ctx): Promise<URLSearchParams> {
  const raw = (await readBody(ctx.req, FORM_LIMIT)).toString("utf8");
  const type = String(ctx.req.headers["content-type"] ?? "")
    .split(";")[0]!
    .trim()
    .toLowerCase();
  if (type !== "application/json") return new URLSearchParams(raw);
  let data: unknown;
  try {
    data = JSON.parse(raw);
  } catch {
    throw new HttpError(400, "Request body is not valid JSON");
  }
  const form = new URLSearchParams();
  if (data && typeof data === "object") {
    for (const [k, v] of Object.entries(data)) if (typeof v === "string") form.set(k, v);
  }
  return form;
}

export function registerAccountRoutes(router: Router): void {
  const store = router.db;
  const settings = router.config.settings;
  const maxAgeS = settings.sessionDays * 86_400;

  const page = (kind: PageKind, form: URLSearchParams, status: number, error?: string, headers = {}): Reply =>
    html(
      accountPage({
        kind,
        query: form,
        error,
        email: form.get("email") ?? undefined,
        name: form.get("name") ?? undefined,
        signUpOpen: settings.signUp,
        provider: settings.oidc?.name,
      }),
      status,
      { ...PAGE_HEADERS, ...headers },
    );

  /** The login query checked, or the page telling what is wrong with it. */
  const loginRequest = (kind: PageKind, form: URLSearchParams): LoginRequest | Reply => {
    try {
      return checkLoginQuery(form, router.config.baseUrl);
    } catch (e) {
      if (e instanceof HttpError) return page(kind, form, e.status, e.message);
      throw e;
    }
  };
  const isReply = (x: LoginRequest | Reply): x is Reply => !("desktop" in x);

  const signedIn = async (ctx: Ctx, request: LoginRequest, user: User, how: string): Promise<Reply> => {
    const token = await startSession(ctx.db, user, request.challenge, settings.sessionDays);
    log.info(how, { user: user.publicID, desktop: request.desktop });
    return signedInReply(ctx, request, user, token, maxAgeS);
  };

  router.get("/auth/login", (ctx) => {
    const kind: PageKind = ctx.query.get("signup") === "1" && settings.signUp ? "sign-up" : "sign-in";
    const request = loginRequest(kind, ctx.query);
    return isReply(request) ? request : page(kind, ctx.query, 200);
  });

  router.post("/auth/login", async (ctx) => {
    const form = await formOf(ctx);
    const request = loginRequest("sign-in", form);
    if (isReply(request)) return request;
    const email = normaliseEmail(form.get("email") ?? "");
    const password = form.get("password") ?? "";
    if (!email || !password) return page("sign-in", form, 400, TEXTS.missing);

    // Limits first: a refused attempt costs no hashing.
    const address = clientAddress(ctx.req, settings.trustProxy);
    const wait = await waitBeforeAttempt(store, address, email, settings.signInLimit);
    if (wait > 0) {
      log.warn("sign-in refused by the rate limit", { address, retryAfterS: wait });
      return page("sign-in", form, 429, waitText(wait), { "retry-after": String(wait) });
    }
    const account = await findAccount(store, email);
    let ok = false;
    if (account) ok = await verifyPassword(password, account.passwordHash);
    else await spendVerifyTime(password);
    const user = ok && account ? await userById(ctx.db, account.userId) : null;
    if (!user) {
      await attemptFailed(store, address, email, settings.signInLimit);
      log.info("sign-in failed", { address });
      return page("sign-in", form, 401, TEXTS.wrong);
    }
    await attemptSucceeded(store, email);
    return signedIn(ctx, request, user, "signed in");
  });

  router.post("/auth/signup", async (ctx) => {
    const form = await formOf(ctx);
    if (!settings.signUp) return page("sign-in", form, 403, TEXTS.closed);
    const request = loginRequest("sign-up", form);
    if (isReply(request)) return request;
    const name = (form.get("name") ?? "").trim();
    const email = normaliseEmail(form.get("email") ?? "");
    const password = form.get("password") ?? "";
    if (!name || name.length > 200) return page("sign-up", form, 400, TEXTS.noName);
    if (!isEmail(email)) return page("sign-up", form, 400, TEXTS.badEmail);
    const weak = passwordProblem(password);
    if (weak) return page("sign-up", form, 400, weak);

    const address = clientAddress(ctx.req, settings.trustProxy);
    const wait = await waitBeforeAttempt(store, address, null, settings.signInLimit);
    if (wait > 0) return page("sign-up", form, 429, waitText(wait), { "retry-after": String(wait) });
    if (await findAccount(store, email)) {
      // Counted like a failed sign-in, so the form cannot be used to list who has an account.
      await attemptFailed(store, address, null, settings.signInLimit);
      return page("sign-up", form, 409, TEXTS.taken);
    }
    const hash = await hashPassword(password);
    // The user and its account together or not at all; either one already there means taken.
    const user = await store
      .transaction(async (tx) => {
        const made = await createAccountUser(tx, email, name);
        if (!made) return null;
        if (!(await insertAccount(tx, made.id, email, hash))) throw new AddressTaken();
        return made;
      })
      .catch((err: unknown) => {
        if (err instanceof AddressTaken) return null;
        throw err;
      });
    if (!user) return page("sign-up", form, 409, TEXTS.taken);
    return signedIn(ctx, request, user, "account created");
  });

  // Ends every session of the signed-in user, on every device, and closes their sockets.
  router.post("/auth/signout-all", async (ctx) => {
    const user = await requireUser(ctx);
    const ended = await endAllSessions(ctx.db, user.id);
    await recheckDocumentSockets(ctx.db);
    log.info("signed out everywhere", { user: user.publicID, sessions: ended });
    return json({ success: true, sessionsEnded: ended }, 200, { "set-cookie": sessionCookie(ctx, "", 0) });
  });
}
