// The relying-party half of OpenID Connect: the provider's discovery document and
// keys, the code exchange (with PKCE and the client's secret), and the checks an ID
// token must pass before its e-mail address is believed.
import { createHash, createPublicKey, verify, type JsonWebKey } from "node:crypto";
import type { OidcSettings } from "../config/settings.ts";

export interface Discovery {
  issuer: string;
  authorization_endpoint: string;
  token_endpoint: string;
  jwks_uri: string;
}

export interface IdClaims {
  sub: string;
  email?: string;
  email_verified?: boolean;
  name?: string;
  given_name?: string;
  family_name?: string;
}

export class OidcError extends Error {}

const CACHE_MS = 60 * 60 * 1000;
const SKEW_S = 60;

async function getJson(url: string): Promise<unknown> {
  const res = await fetch(url, { headers: { accept: "application/json" }, signal: AbortSignal.timeout(10_000) });
  if (!res.ok) throw new OidcError(`${url} answered ${res.status}`);
  return res.json();
}

export class OidcClient {
  private discovery: { value: Discovery; at: number } | null = null;
  private keys: { value: JsonWebKey[]; at: number } | null = null;

  constructor(readonly settings: OidcSettings) {}

  async discover(): Promise<Discovery> {
    if (this.discovery && Date.now() - this.discovery.at < CACHE_MS) return this.discovery.value;
    const d = (await getJson(`${this.settings.issuer}/.well-known/openid-configuration`)) as Partial<Discovery>;
    if (d.issuer !== this.settings.issuer) throw new OidcError(`the provider calls itself ${String(d.issuer)}`);
    for (const k of ["authorization_endpoint", "token_endpoint", "jwks_uri"] as const) {
      if (typeof d[k] !== "string") throw new OidcError(`the discovery document has no ${k}`);
    }
    this.discovery = { value: d as Discovery, at: Date.now() };
    return d as Discovery;
  }

  /** The provider's address the browser is sent to. */
  async authorizationUrl(redirectUri: string, state: string, nonce: string, verifier: string): Promise<string> {
    const url = new URL((await this.discover()).authorization_endpoint);
    url.search = new URLSearchParams({
      response_type: "code",
      client_id: this.settings.clientId,
      redirect_uri: redirectUri,
      scope: "openid email profile",
      state,
      nonce,
      code_challenge: createHash("sha256").update(verifier).digest("base64url"),
      code_challenge_method: "S256",
    }).toString();
    return url.toString();
  }

  /** Trades the code for an ID token and returns its checked claims. */
  async exchange(code: string, redirectUri: string, verifier: string, nonce: string): Promise<IdClaims> {
    const d = await this.discover();
    const body = new URLSearchParams({ grant_type: "authorization_code", code, redirect_uri: redirectUri, code_verifier: verifier });
    const headers: Record<string, string> = { "content-type": "application/x-www-form-urlencoded", "accept": "application/json" };
    const { clientId, clientSecret } = this.settings;
    if (clientSecret) {
      const enc = (s: string) => encodeURIComponent(s);
      headers.authorization = `Basic ${Buffer.from(`${enc(clientId)}:${enc(clientSecret)}`).toString("base64")}`;
    } else body.set("client_id", clientId);
    const res = await fetch(d.token_endpoint, { method: "POST", headers, body, signal: AbortSignal.timeout(10_000) });
    if (!res.ok) throw new OidcError(`the token endpoint answered ${res.status}`);
    const answer = (await res.json()) as { id_token?: unknown };
    if (typeof answer.id_token !== "string") throw new OidcError("the token answer has no id_token");
    return this.verifyIdToken(answer.id_token, nonce);
  }

  private async key(kid: string | undefined, refresh: boolean): Promise<JsonWebKey | undefined> {
    if (refresh || !this.keys || Date.now() - this.keys.at > CACHE_MS) {
      const set = (await getJson((await this.discover()).jwks_uri)) as { keys?: JsonWebKey[] };
      this.keys = { value: Array.isArray(set.keys) ? set.keys : [], at: Date.now() };
    }
    return this.keys.value.find((k) => k.kid === kid || (kid === undefined && this.keys!.value.length === 1));
  }

  async verifyIdToken(token: string, nonce: string): Promise<IdClaims> {
    const parts = token.split(".");
    if (parts.length !== 3) throw new OidcError("the ID token is not a signed JWT");
    const [h, p, sig] = parts as [string, string, string];
    let header: { alg?: string; kid?: string };
    let claims: Record<string, unknown>;
    try {
      header = JSON.parse(Buffer.from(h, "base64url").toString("utf8"));
      claims = JSON.parse(Buffer.from(p, "base64url").toString("utf8"));
    } catch {
      throw new OidcError("the ID token cannot be read");
    }
    // Only asymmetric signatures: "none" or a shared-secret HMAC would let anyone who
    // knows the client's id or secret forge a sign-in.
    const alg = header.alg === "RS256" ? "RSA-SHA256" : header.alg === "ES256" ? "ES256" : null;
    if (!alg) throw new OidcError(`the ID token is signed with ${String(header.alg)}, not RS256 or ES256`);
    const jwk = (await this.key(header.kid, false)) ?? (await this.key(header.kid, true));
    if (!jwk) throw new OidcError("the ID token's key is not among the provider's keys");
    const key = createPublicKey({ key: jwk, format: "jwk" });
    const data = Buffer.from(`${h}.${p}`);
    const signature = Buffer.from(sig, "base64url");
    const ok = alg === "ES256" ? verify("sha256", data, { key, dsaEncoding: "ieee-p1363" }, signature) : verify("sha256", data, key, signature);
    if (!ok) throw new OidcError("the ID token's signature is wrong");

    const now = Date.now() / 1000;
    const aud = claims.aud;
    const audiences = Array.isArray(aud) ? aud : [aud];
    if (claims.iss !== this.settings.issuer) throw new OidcError("the ID token comes from another issuer");
    if (!audiences.includes(this.settings.clientId)) throw new OidcError("the ID token is meant for another client");
    if (audiences.length > 1 && claims.azp !== this.settings.clientId) throw new OidcError("the ID token was given to another client");
    if (typeof claims.exp !== "number" || claims.exp < now - SKEW_S) throw new OidcError("the ID token has expired");
    if (claims.nonce !== nonce) throw new OidcError("the ID token belongs to another sign-in");
    if (typeof claims.sub !== "string" || claims.sub === "") throw new OidcError("the ID token names nobody");
    return claims as unknown as IdClaims;
  }
}
