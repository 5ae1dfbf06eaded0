import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { CHALLENGE, desktopLogin, signIn, useService } from "./helpers.ts";

const ctx = useService();
const base = () => ctx.svc.url;
const me = (headers: Record<string, string>) => fetch(`${base()}/auth/me`, { headers });

describe("desktop sign-in", () => {
  it("shows a form that carries the query through", async () => {
    const redirect = 'http://127.0.0.1:50123/callback?x="><script>alert(1)</script>';
    const q = `redirect_uri=${encodeURIComponent(redirect)}&desktop=1&code_challenge=${CHALLENGE}&code_challenge_method=S256`;
    const res = await fetch(`${base()}/auth/login?${q}`);
    assert.equal(res.status, 200);
    assert.match(res.headers.get("content-type")!, /^text\/html/);
    const page = await res.text();
    assert.match(page, /<form id="login" method="get" action="\/auth\/login">/);
    assert.match(page, /name="code_challenge" value="E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"/);
    assert.ok(!page.includes("<script>alert"), "query text must be escaped");
    assert.ok(page.includes("&quot;&gt;&lt;script&gt;"));
  });

  it("redirects to the loopback callback with a token that /auth/me accepts", async () => {
    const res = await fetch(desktopLogin(base(), "http://127.0.0.1:50123/callback", "alice"), { redirect: "manual" });
    assert.equal(res.status, 302);
    const location = new URL(res.headers.get("location")!);
    assert.equal(`${location.origin}${location.pathname}`, "http://127.0.0.1:50123/callback");
    const token = location.searchParams.get("token")!;
    assert.match(token, /^[A-Za-z0-9_-]{43}$/);
    assert.match(res.headers.get("set-cookie")!, new RegExp(`^tessel_session=${token}; Path=/; HttpOnly; SameSite=Strict`));

    const ways: Record<string, string>[] = [{ authorization: `Bearer ${token}` }, { cookie: `tessel_session=${token}` }];
    for (const headers of ways) {
      const r = await me(headers);
      assert.equal(r.status, 200);
      const body = (await r.json()) as { profile: Record<string, string> };
      assert.deepEqual(Object.keys(body.profile), ["email", "publicID", "wosFirstName", "wosLastName", "wosProfilePictureUrl"]);
      assert.equal(body.profile.email, "alice@tessel.test");
      assert.equal(body.profile.wosFirstName, "Alice");
    }
  });

  it("gives the same user the same publicID across sessions, and keeps only token hashes", async () => {
    const [t1, t2] = [await signIn(base(), "bob"), await signIn(base(), "bob")];
    assert.notEqual(t1, t2);
    const ids = await Promise.all([t1, t2].map(async (t) => ((await (await me({ authorization: `Bearer ${t}` })).json()) as any).profile.publicID));
    assert.equal(ids[0], ids[1]);
    const dump = JSON.stringify(await ctx.svc.db.all("SELECT * FROM sessions"));
    assert.ok(!dump.includes(t1) && !dump.includes(t2), "tokens must not be stored in the clear");
  });

  it("answers 401 without a valid session", async () => {
    const bad: Record<string, string>[] = [{}, { authorization: "Bearer nope" }, { cookie: "tessel_session=nope" }, { authorization: "Basic x" }];
    for (const headers of bad) {
      const r = await me(headers);
      assert.equal(r.status, 401, JSON.stringify(headers));
    }
  });

  it("signs out the presented session only", async () => {
    const [keep, drop] = [await signIn(base(), "carol"), await signIn(base(), "carol")];
    const r = await fetch(`${base()}/auth/signout`, { method: "POST", headers: { authorization: `Bearer ${drop}` } });
    assert.equal(r.status, 200);
    assert.match(r.headers.get("set-cookie")!, /^tessel_session=; .*Max-Age=0/);
    assert.equal((await me({ authorization: `Bearer ${drop}` })).status, 401);
    assert.equal((await me({ authorization: `Bearer ${keep}` })).status, 200);
  });
});

describe("login page input checks", () => {
  const cases: [string, string, number, RegExp?, string?][] = [
    ["browser variant sets a cookie, no token in the address", "redirect_uri=http%3A%2F%2Flocalhost%3A5987%2Fdoc&user=dan", 302],
    ["relative return path", "redirect_uri=%2Fauth%2Fme&user=dan", 302, undefined, "BASE/auth/me"],
    [
      "loopback callback with a nonce path",
      "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback%2Fn0nce&user=dan",
      302,
      undefined,
      "http://127.0.0.1:5/callback/n0nce",
    ],
    [
      "page address encoded twice by the browser interface",
      "redirect_uri=http%253A%252F%252Flocalhost%253A5987%252Fdoc&user=dan",
      302,
      undefined,
      "http://localhost:5987/doc",
    ],
    ["encoded twice and foreign", "redirect_uri=https%253A%252F%252Fexample.com%252F&user=dan", 400, /loopback/],
    ["no redirect: a signed-in page", "user=dan", 200, /Signed in as dan@tessel\.test/],
    ["foreign host", "redirect_uri=https%3A%2F%2Fexample.com%2Fcb&user=dan", 400, /loopback/],
    ["protocol-relative", "redirect_uri=%2F%2Fexample.com%2Fcb&user=dan", 400, /redirect_uri is not a valid/],
    // Browsers drop tabs and line breaks and read a backslash as a slash: each of these
    // is "//evil.example" to them.
    ["tab after the first slash", "redirect_uri=%2F%09%2Fevil.example&user=dan", 400, /control characters/],
    ["line break after the first slash", "redirect_uri=%2F%0A%2Fevil.example&user=dan", 400, /control characters/],
    ["backslash after the first slash", "redirect_uri=%2F%5Cevil.example&user=dan", 400, /backslashes/],
    ["backslashes in a loopback address", "redirect_uri=http%3A%5C%5Cevil.example%5C&user=dan", 400, /backslashes/],
    ["tab hidden by a second encoding", "redirect_uri=%252F%2509%252Fevil.example&user=dan", 400, /control characters/],
    ["credentials before a foreign host", "redirect_uri=http%3A%2F%2F127.0.0.1%40evil.example%2F&user=dan", 400, /loopback/],
    ["loopback with credentials", "redirect_uri=http%3A%2F%2Fevil%40127.0.0.1%2F&user=dan", 400, /loopback/],
    ["script address", "redirect_uri=javascript%3Aalert(1)&user=dan", 400, /loopback/],
    ["not an address", "redirect_uri=nonsense&user=dan", 400, /not a valid address/],
    ["plain challenge method", `code_challenge=${CHALLENGE}&code_challenge_method=plain&user=dan`, 400, /S256/],
    ["short challenge", "code_challenge=abc&code_challenge_method=S256&user=dan", 400, /43 base64url/],
    ["method without challenge", "code_challenge_method=S256&user=dan", 400, /missing/],
    ["bad user name", "user=a%20b", 400, /User name/],
    ["empty user name", "user=", 400, /User name/],
  ];
  for (const [name, query, status, body, location] of cases) {
    it(name, async () => {
      const res = await fetch(`${base()}/auth/login?${query}`, { redirect: "manual" });
      assert.equal(res.status, status);
      if (body) assert.match(await res.text(), body);
      if (status === 302) {
        assert.ok(!res.headers.get("location")!.includes("token="));
        if (location) assert.equal(res.headers.get("location"), location.replace("BASE", base()));
        assert.match(res.headers.get("set-cookie")!, /^tessel_session=/);
      }
      if (status === 400) assert.equal(res.headers.get("set-cookie"), null);
    });
  }
});
