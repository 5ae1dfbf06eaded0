// Sign-in through an OpenID Connect provider, against a small provider on loopback
// that signs its ID tokens with its own RSA key.
import assert from "node:assert/strict";
import { createHash, createSign, generateKeyPairSync } from "node:crypto";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { after, before, describe, it } from "node:test";
import { startService, type RunningService } from "../src/service.ts";
import { CALLBACK, DESKTOP, PUBLIC_ORIGIN, bearer, call, signUp, teamSettings, tokenOf } from "./teamHelpers.ts";

const CLIENT = { id: "tessel", secret: "s3cret" };
const { privateKey, publicKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });
const { privateKey: strangerKey } = generateKeyPairSync("rsa", { modulusLength: 2048 });

/** Who the provider signs in next, and how it misbehaves. */
let next: { claims: Record<string, unknown>; tamper?: "audience" | "signature" | "deny" } = { claims: {} };
const codes = new Map<string, { nonce: string; challenge: string; redirectUri: string }>();
let issuer = "";

const b64 = (o: unknown) => Buffer.from(JSON.stringify(o)).toString("base64url");
function idToken(claims: Record<string, unknown>, key = privateKey): string {
  const head = `${b64({ alg: "RS256", kid: "k1", typ: "JWT" })}.${b64(claims)}`;
  return `${head}.${createSign("sha256").update(head).sign(key).toString("base64url")}`;
}

const provider: Server = createServer(async (req, res) => {
  const url = new URL(req.url!, issuer);
  const send = (status: number, body: unknown, headers: Record<string, string> = {}) => {
    res.writeHead(status, { "content-type": "application/json", ...headers });
    res.end(JSON.stringify(body));
  };
  if (url.pathname === "/.well-known/openid-configuration") {
    return send(200, { issuer, authorization_endpoint: `${issuer}/authorize`, token_endpoint: `${issuer}/token`, jwks_uri: `${issuer}/jwks` });
  }
  if (url.pathname === "/jwks") return send(200, { keys: [{ ...publicKey.export({ format: "jwk" }), kid: "k1", alg: "RS256", use: "sig" }] });
  if (url.pathname === "/authorize") {
    const q = url.searchParams;
    const back = new URL(q.get("redirect_uri")!);
    back.searchParams.set("state", q.get("state")!);
    if (next.tamper === "deny") back.searchParams.set("error", "access_denied");
    else {
      const code = `code-${codes.size}`;
      codes.set(code, { nonce: q.get("nonce")!, challenge: q.get("code_challenge")!, redirectUri: q.get("redirect_uri")! });
      back.searchParams.set("code", code);
    }
    res.writeHead(302, { location: back.toString() });
    return res.end();
  }
  if (url.pathname === "/token" && req.method === "POST") {
    let raw = "";
    for await (const chunk of req) raw += chunk;
    const form = new URLSearchParams(raw);
    const grant = codes.get(form.get("code") ?? "");
    codes.delete(form.get("code") ?? "");
    const basic = `Basic ${Buffer.from(`${CLIENT.id}:${CLIENT.secret}`).toString("base64")}`;
    const verifierOk =
      grant &&
      createHash("sha256")
        .update(form.get("code_verifier") ?? "")
        .digest("base64url") === grant.challenge;
    if (req.headers.authorization !== basic || !grant || !verifierOk || form.get("redirect_uri") !== grant.redirectUri) {
      return send(400, { error: "invalid_grant" });
    }
    const now = Math.floor(Date.now() / 1000);
    const claims = { iss: issuer, aud: next.tamper === "audience" ? "someone-else" : CLIENT.id, iat: now, exp: now + 300, nonce: grant.nonce, ...next.claims };
    return send(200, { access_token: "x", token_type: "Bearer", id_token: idToken(claims, next.tamper === "signature" ? strangerKey : privateKey) });
  }
  send(404, {});
});

let svc: RunningService;
before(async () => {
  await new Promise<void>((resolve) => provider.listen(0, "127.0.0.1", resolve));
  issuer = `http://127.0.0.1:${(provider.address() as AddressInfo).port}`;
  svc = await startService({
    settings: teamSettings({ oidc: { issuer, clientId: CLIENT.id, clientSecret: CLIENT.secret, name: "Example ID" } }),
  });
});
after(async () => {
  await svc.close();
  provider.closeAllConnections();
  provider.close();
});

/** The whole round trip as a browser makes it; the service's final answer and the callback address. */
async function viaProvider(query: Record<string, string>) {
  const start = await call(svc, "GET", `/auth/oidc/start?${new URLSearchParams(query)}`);
  assert.equal(start.status, 302, start.body);
  const authorize = new URL(start.headers.location as string);
  assert.equal(authorize.origin + authorize.pathname, `${issuer}/authorize`);
  assert.equal(authorize.searchParams.get("client_id"), CLIENT.id);
  assert.equal(authorize.searchParams.get("redirect_uri"), `${PUBLIC_ORIGIN}/auth/oidc/callback`);
  assert.equal(authorize.searchParams.get("code_challenge_method"), "S256");
  const back = new URL((await fetch(authorize, { redirect: "manual" })).headers.get("location")!);
  const callback = back.pathname + back.search;
  return { answer: await call(svc, "GET", callback), callback };
}

const profileOf = async (token: string) => JSON.parse((await call(svc, "GET", "/auth/me", { headers: bearer(token) })).body).profile;

describe("sign-in with an OpenID Connect provider", () => {
  it("offers the provider on the sign-in page, carrying the desktop query", async () => {
    const page = (await call(svc, "GET", `/auth/login?${new URLSearchParams(DESKTOP)}`)).body;
    assert.match(
      page,
      /<a href="\/auth\/oidc\/start\?redirect_uri=http%3A%2F%2F127\.0\.0\.1%3A50123%2Fcallback&amp;desktop=1&amp;code_challenge=[^"]+">Sign in with Example ID<\/a>/,
    );
  });

  it("signs a new person in through the desktop's loopback sign-in, once per return from the provider", async () => {
    next = { claims: { sub: "p-1", email: "New.Person@Example.com", email_verified: true, name: "New Person" } };
    const { answer, callback } = await viaProvider(DESKTOP);
    assert.equal(answer.status, 302);
    const location = new URL(answer.headers.location as string);
    assert.equal(location.origin + location.pathname, CALLBACK);
    const profile = await profileOf(tokenOf(answer)!);
    assert.deepEqual([profile.email, profile.wosFirstName, profile.wosLastName], ["new.person@example.com", "New", "Person"]);

    const replay = await call(svc, "GET", callback);
    assert.equal(replay.status, 400);
    assert.match(replay.body, /has expired or was already used/);

    next = { claims: { sub: "p-1", email: "changed@example.com", email_verified: true } };
    const again = await viaProvider(DESKTOP);
    assert.equal((await profileOf(tokenOf(again.answer)!)).publicID, profile.publicID, "the provider account stays linked");
  });

  it("takes over the password account of the same verified address, ending its password and sessions", async () => {
    // Whoever signed up with the address first may not own it: after the owner comes
    // through the provider, that password and its sessions no longer get in.
    const token = await signUp(svc, "both@example.com");
    const publicID = (await profileOf(token)).publicID;
    next = { claims: { sub: "p-2", email: "BOTH@example.com", email_verified: true } };
    const { answer } = await viaProvider(DESKTOP);
    assert.equal((await profileOf(tokenOf(answer)!)).publicID, publicID);
    assert.equal((await call(svc, "GET", "/auth/me", { headers: bearer(token) })).status, 401);
    const password = await call(svc, "POST", "/auth/login", { form: { email: "both@example.com", password: "correct horse battery" } });
    assert.equal(password.status, 401);
  });

  it("keeps a password sign-up from taking over a user who signs in through the provider", async () => {
    next = { claims: { sub: "p-7", email: "owner@example.com", email_verified: true } };
    const owner = tokenOf((await viaProvider(DESKTOP)).answer)!;
    const grab = await call(svc, "POST", "/auth/signup", { form: { name: "Mallory", email: "owner@example.com", password: "correct horse battery" } });
    assert.equal(grab.status, 409);
    assert.equal(grab.headers["set-cookie"], undefined);
    assert.equal((await profileOf(owner)).wosFirstName, "owner", "the owner's record is untouched");
  });

  it("refuses what cannot be trusted, without a session", async () => {
    const cases: [string, typeof next, number, RegExp][] = [
      ["unverified address", { claims: { sub: "p-3", email: "both@example.com", email_verified: false } }, 403, /no verified e-mail address/],
      ["no address", { claims: { sub: "p-4" } }, 403, /no verified e-mail address/],
      ["token for another client", { claims: { sub: "p-5", email: "a@example.com", email_verified: true }, tamper: "audience" }, 401, /could not be checked/],
      [
        "token signed by another key",
        { claims: { sub: "p-6", email: "b@example.com", email_verified: true }, tamper: "signature" },
        401,
        /could not be checked/,
      ],
      ["provider refused", { claims: {}, tamper: "deny" }, 401, /did not sign you in/],
    ];
    for (const [name, setup, status, text] of cases) {
      next = setup;
      const { answer } = await viaProvider(DESKTOP);
      assert.equal(answer.status, status, name);
      assert.match(answer.body, text, name);
      assert.equal(answer.headers["set-cookie"], undefined, name);
      assert.equal(answer.headers.location, undefined, name);
    }
  });
});
