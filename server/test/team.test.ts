// A team's server over real HTTP: accounts, sessions, limits, and who may reach it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import WebSocket from "ws";
import { TEXTS } from "../src/accounts/routes.ts";
import { startService, type RunningService } from "../src/service.ts";
import { postgresBinDir, startPostgres } from "../testing/postgres.mjs";
import { CHALLENGE } from "./helpers.ts";
import { CALLBACK, DESKTOP, PUBLIC_HOST, PUBLIC_ORIGIN, bearer, call, signUp, teamSettings, tokenOf, useTeamService } from "./teamHelpers.ts";

const team = useTeamService({ allowedOrigins: ["https://web.example.test"] });
const limited = useTeamService({ signInLimit: { perAddress: 6, perAccount: 3, windowMinutes: 15 } });
const closed = useTeamService({ signUp: false });
const proxied = useTeamService({ trustProxy: true, signInLimit: { perAddress: 2, perAccount: 100, windowMinutes: 15 } });
const svc = () => team.svc;
const me = (token: string) => call(svc(), "GET", "/auth/me", { headers: bearer(token) });
const PASSWORD = "correct horse battery";

describe("team accounts", () => {
  it("signs up and in through the desktop's loopback sign-in, with the challenge kept", async () => {
    const page = await call(svc(), "GET", `/auth/login?${new URLSearchParams(DESKTOP)}`);
    assert.equal(page.status, 200);
    assert.match(page.body, /<form id="sign-in" method="post" action="\/auth\/login">/);
    assert.match(page.body, new RegExp(`name="code_challenge" value="${CHALLENGE}"`));
    assert.match(page.body, /name="password" type="password"/);
    assert.match(String(page.headers["content-security-policy"]), /frame-ancestors 'none'/);
    assert.equal(page.headers["cache-control"], "no-store");

    const upToken = await signUp(svc(), " Ada@Example.COM ", PASSWORD, "Ada King Lovelace");
    const profile = JSON.parse((await me(upToken)).body).profile;
    assert.deepEqual([profile.email, profile.wosFirstName, profile.wosLastName], ["ada@example.com", "Ada", "King Lovelace"]);

    const signIn = await call(svc(), "POST", "/auth/login", { form: { ...DESKTOP, email: "ADA@example.com", password: PASSWORD } });
    assert.equal(signIn.status, 303);
    const location = new URL(signIn.headers.location as string);
    assert.equal(`${location.origin}${location.pathname}`, CALLBACK);
    const token = tokenOf(signIn)!;
    assert.match(token, /^[A-Za-z0-9_-]{43}$/);
    assert.match(String(signIn.headers["set-cookie"]), /^tessel_session=[^;]+; Path=\/; HttpOnly; SameSite=Strict; Max-Age=1209600; Secure$/);
    assert.equal(JSON.parse((await me(token)).body).profile.publicID, profile.publicID);

    // Only the argon2id hash is kept, never the password or a usable token.
    const stored = JSON.stringify(await svc().db.all("SELECT * FROM sessions"));
    assert.ok(!stored.includes(token) && !stored.includes(upToken));
  });

  it("refuses bad sign-ups and sign-ins with texts that say what to do", async () => {
    await signUp(svc(), "grace@example.com");
    const cases: [string, string, Record<string, string>, number, string][] = [
      ["wrong password", "/auth/login", { email: "grace@example.com", password: "wrong password!" }, 401, TEXTS.wrong],
      ["unknown address", "/auth/login", { email: "nobody@example.com", password: PASSWORD }, 401, TEXTS.wrong],
      ["nothing entered", "/auth/login", { email: "", password: "" }, 400, TEXTS.missing],
      ["address taken", "/auth/signup", { name: "G", email: "GRACE@example.com", password: PASSWORD }, 409, TEXTS.taken],
      ["not an address", "/auth/signup", { name: "G", email: "grace@", password: PASSWORD }, 400, TEXTS.badEmail],
      ["short password", "/auth/signup", { name: "G", email: "g2@example.com", password: "short" }, 400, "at least 10 characters"],
      ["no name", "/auth/signup", { name: "  ", email: "g3@example.com", password: PASSWORD }, 400, TEXTS.noName],
      ["foreign redirect", "/auth/login", { email: "grace@example.com", password: PASSWORD, redirect_uri: "https://evil.example/cb" }, 400, "loopback"],
    ];
    for (const [name, path, form, status, text] of cases) {
      const a = await call(svc(), "POST", path, { form });
      assert.equal(a.status, status, name);
      assert.ok(a.body.includes(text.replace(/'/g, "&#39;")), `${name}: ${a.body.slice(0, 400)}`);
      assert.equal(a.headers["set-cookie"], undefined, name);
      assert.ok(!a.body.includes(form.password ?? "\u0000") || form.password === "", `${name}: the password is never echoed`);
    }
    const closedAnswer = await call(closed.svc, "POST", "/auth/signup", { form: { name: "X", email: "x@example.com", password: PASSWORD } });
    assert.equal(closedAnswer.status, 403);
    assert.ok(closedAnswer.body.includes("does not take new accounts"));
    assert.ok(!(await call(closed.svc, "GET", "/auth/login?signup=1")).body.includes('action="/auth/signup"'));
  });

  it("ends one session on sign-out, every session on sign-out everywhere, and expired ones by themselves", async () => {
    const first = await signUp(svc(), "linus@example.com");
    const login = async () => tokenOf(await call(svc(), "POST", "/auth/login", { form: { ...DESKTOP, email: "linus@example.com", password: PASSWORD } }))!;
    const [second, third, fourth] = [await login(), await login(), await login()];
    const other = await signUp(svc(), "other@example.com");

    assert.equal((await call(svc(), "POST", "/auth/signout", { headers: bearer(first) })).status, 200);
    assert.equal((await me(first)).status, 401);
    assert.equal((await me(second)).status, 200);

    const socket = new WebSocket(`ws://127.0.0.1:${svc().port}/ws/document/s1/5?token=${third}`, {
      headers: { host: PUBLIC_HOST, origin: "app://localhost" },
    });
    await new Promise((resolve, reject) => socket.once("open", resolve).once("error", reject));
    const socketClosed = new Promise<number>((resolve) => socket.once("close", (code) => resolve(code)));

    const all = await call(svc(), "POST", "/auth/signout-all", { headers: bearer(second) });
    assert.equal(await socketClosed, 4000, "an open document socket of the user is closed, not to reconnect");
    assert.equal(all.status, 200);
    assert.equal(JSON.parse(all.body).sessionsEnded, 3);
    for (const t of [second, third, fourth]) assert.equal((await me(t)).status, 401);
    assert.equal((await me(other)).status, 200, "another user's sessions stay");
    assert.equal((await call(svc(), "POST", "/auth/signout-all", { headers: bearer(second) })).status, 401);

    await svc().db.run("UPDATE sessions SET expires_at = ?", [Date.now() - 1]);
    assert.equal((await me(other)).status, 401);
  });

  it("limits failed sign-ins per account and per address, before checking the password", async () => {
    await signUp(limited.svc, "target@example.com");
    const from = (address: string, email: string, password: string) =>
      call(limited.svc, "POST", "/auth/login", { form: { email, password }, headers: { "x-forwarded-for": address } });
    // Without trustProxy the forwarded address is the client's own word: every attempt
    // below counts against the one real address (127.0.0.1), whatever it claims.
    for (let i = 0; i < 3; i++) assert.equal((await from(`10.0.0.${i}`, "target@example.com", "wrong password!")).status, 401);
    const refused = await from("10.0.0.9", "target@example.com", PASSWORD);
    assert.equal(refused.status, 429, "the right password is refused too once the account is limited");
    assert.match(refused.body, /Too many sign-in attempts\. Try again in 15 minutes\./);
    assert.ok(Number(refused.headers["retry-after"]) > 800);

    // The address: three more failures on other accounts reach its limit of six.
    for (let i = 0; i < 3; i++) assert.equal((await from("x", `nobody${i}@example.com`, "wrong password!")).status, 401);
    assert.equal((await from("x", "fresh@example.com", "wrong password!")).status, 429);
  });

  it("behind the proxy, counts by the address the proxy appended, not by what the client wrote before it", async () => {
    const from = (forwarded: string) =>
      call(proxied.svc, "POST", "/auth/login", { form: { email: "a@example.com", password: "wrong password!" }, headers: { "x-forwarded-for": forwarded } });
    assert.equal((await from("1.1.1.1, 10.0.0.1")).status, 401);
    assert.equal((await from("2.2.2.2, 10.0.0.1")).status, 401);
    assert.equal((await from("3.3.3.3, 10.0.0.1")).status, 429);
    assert.equal((await from("10.0.0.2")).status, 401, "another client has its own count");
  });
});

describe("team mode serves no development road and only its own names", () => {
  it("has no /dev helpers and no any-name sign-in", async () => {
    for (const [method, path] of [
      ["POST", "/dev/sign-in"],
      ["GET", "/dev/logs"],
      ["POST", "/dev/document/x1/agent-edit"],
    ] as const) {
      const body = method === "POST" ? JSON.stringify({ user: "erin", text: "x" }) : undefined;
      assert.equal((await call(closed.svc, method, path, { body })).status, 404, path);
    }
    const anyName = await call(closed.svc, "GET", "/auth/login?user=erin&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb&desktop=1");
    assert.equal(anyName.status, 200, "the page is shown, nobody is signed in");
    assert.equal(anyName.headers.location, undefined);
    assert.equal(anyName.headers["set-cookie"], undefined);
  });

  it("answers its public name only, and credentials-bearing origins only when configured", async () => {
    const hosts: [string, number][] = [
      [PUBLIC_HOST, 200],
      ["DOCS.example.test", 200],
      [`127.0.0.1:${svc().port}`, 403],
      [`localhost:${svc().port}`, 403],
      ["evil.example", 403],
      [`${PUBLIC_HOST}.evil.example`, 403],
    ];
    for (const [host, status] of hosts) assert.equal((await call(svc(), "GET", "/health", { headers: { host } })).status, status, host);

    const origins: [string, number, string | undefined][] = [
      ["app://localhost", 200, "app://localhost"],
      ["https://web.example.test", 200, "https://web.example.test"],
      [PUBLIC_ORIGIN, 200, undefined],
      ["http://docs.example.test", 403, undefined],
      ["http://127.0.0.1:5987", 403, undefined],
      ["https://evil.example", 403, undefined],
    ];
    for (const [origin, status, allowed] of origins) {
      const a = await call(svc(), "GET", "/health", { headers: { origin } });
      assert.equal(a.status, status, origin);
      assert.equal(a.headers["access-control-allow-origin"], allowed, origin);
    }
  });

  it("opens document sockets only for configured origins under the public name", async () => {
    const token = await signUp(svc(), "sock@example.com");
    const open = (headers: Record<string, string>) =>
      new Promise<number | "open">((resolve, reject) => {
        const ws = new WebSocket(`ws://127.0.0.1:${svc().port}/ws/document/t1/7?token=${token}`, { headers: { host: PUBLIC_HOST, ...headers } });
        ws.once("open", () => {
          ws.close();
          resolve("open");
        });
        ws.once("unexpected-response", (_req, res) => resolve(res.statusCode!));
        ws.once("error", reject);
      });
    const cases: [Record<string, string>, number | "open"][] = [
      [{ origin: "app://localhost" }, "open"],
      [{ origin: "https://web.example.test" }, "open"],
      [{ origin: "https://evil.example" }, 403],
      [{ origin: "app://localhost", host: `127.0.0.1:${svc().port}` }, 403],
    ];
    for (const [headers, outcome] of cases) assert.equal(await open(headers), outcome, JSON.stringify(headers));
  });
});

describe("team accounts on PostgreSQL", { skip: postgresBinDir() === null && "PostgreSQL not installed" }, () => {
  let pg: Awaited<ReturnType<typeof startPostgres>>;
  let server: RunningService;
  before(async () => {
    pg = await startPostgres();
    server = await startService({ settings: teamSettings({ database: pg.url, signInLimit: { perAddress: 50, perAccount: 2, windowMinutes: 15 } }) });
  });
  after(async () => {
    await server?.close();
    await pg?.stop();
  });

  it("signs up, signs in, limits, and ends every session", async () => {
    const first = await signUp(server, "pg@example.com");
    const signIn = (password: string) => call(server, "POST", "/auth/login", { form: { ...DESKTOP, email: "PG@example.com", password } });
    const second = tokenOf(await signIn(PASSWORD))!;
    assert.equal((await call(server, "GET", "/auth/me", { headers: bearer(second) })).status, 200);
    assert.equal((await signIn("wrong password!")).status, 401);
    assert.equal((await signIn("wrong password!")).status, 401);
    assert.equal((await signIn(PASSWORD)).status, 429);
    const all = await call(server, "POST", "/auth/signout-all", { headers: bearer(first) });
    assert.equal(JSON.parse(all.body).sessionsEnded, 2);
    for (const t of [first, second]) assert.equal((await call(server, "GET", "/auth/me", { headers: bearer(t) })).status, 401);
  });
});
