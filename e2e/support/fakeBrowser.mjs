#!/usr/bin/env node
// Plays the system browser for sign-in tests, used as TESSEL_OPENER: the shell runs
// it with the login address as its only argument and waits for it to exit. Unlike
// xdg-open it stays in the foreground until it is done browsing: fetch the login
// page, submit its form as a named test user, follow the redirect to the loopback
// callback and read the result page. So the shell's callback server must already be
// serving when it opens the browser.
//
// Environment: TESSEL_FAKE_BROWSER_USER (default "e2e"), TESSEL_FAKE_BROWSER_LOG (a
// file that receives one JSON line per step, for the test to read),
// TESSEL_FAKE_BROWSER_FORGE=1 (before the real callback, send the forged callbacks any
// web page could make the browser send to the port, and record their answers).
//
// A team server's page asks for an e-mail address and a password instead of a name:
// there the browser follows "Create one" and signs up as "<User> Tester",
// <user>@tessel.test, with a password made up for this one run.
import { randomBytes } from "node:crypto";
import { appendFileSync } from "node:fs";
import { personFor } from "../lib/teamService.mjs";

const address = process.argv[2];
const logFile = process.env.TESSEL_FAKE_BROWSER_LOG;
const record = (step) => logFile && appendFileSync(logFile, JSON.stringify(step) + "\n");

if (!address) {
  console.error("usage: fakeBrowser.mjs <address>");
  process.exit(2);
}
record({ step: "opened", address });

const loopback = (u) => ["127.0.0.1", "localhost", "[::1]"].includes(new URL(u).hostname);

const user = process.env.TESSEL_FAKE_BROWSER_USER || "e2e";
const unescape = (s) =>
  s
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&");

/** The page's form: its target and its hidden fields. */
function formOf(html, base) {
  const form = /<form[^>]*action="([^"]*)"[^>]*>([\s\S]*?)<\/form>/.exec(html);
  if (!form) throw new Error("no sign-in form on the login page");
  const hidden = {};
  for (const m of form[2].matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g)) hidden[m[1]] = unescape(m[2]);
  return { target: new URL(unescape(form[1]), base), hidden };
}

// The stand-in's page: a name, sent with the hidden fields as a GET.
async function nameOnly(html) {
  const { target, hidden } = formOf(html, address);
  for (const [k, v] of Object.entries({ ...hidden, user })) target.searchParams.set(k, v);
  const signedIn = await fetch(target, { redirect: "manual" });
  if (signedIn.status !== 302) throw new Error(`sign-in answered ${signedIn.status}`);
  return { signedIn, submitted: Object.fromEntries(target.searchParams), base: target };
}

// A team server's page: "Create one", then the sign-up form posted from the server's own origin.
async function signUp(html) {
  const link = /<a href="([^"]*signup=1[^"]*)">Create one<\/a>/.exec(html);
  if (!link) throw new Error("the sign-in page offers no sign-up");
  const pageAddress = new URL(unescape(link[1]), address);
  const page = await fetch(pageAddress);
  record({ step: "sign-up-page", status: page.status });
  const { target, hidden } = formOf(await page.text(), pageAddress);
  const person = personFor(user);
  const signedIn = await fetch(target, {
    method: "POST",
    redirect: "manual",
    headers: { "content-type": "application/x-www-form-urlencoded", "origin": target.origin },
    body: new URLSearchParams({ ...hidden, ...person, password: randomBytes(18).toString("base64url") }).toString(),
  });
  if (signedIn.status !== 303) throw new Error(`sign-up answered ${signedIn.status}`);
  return { signedIn, submitted: { ...hidden, ...person }, base: target };
}

async function browse() {
  // Tests never leave this machine.
  if (!loopback(address)) throw new Error(`refusing a non-loopback address: ${address}`);
  const page = await fetch(address);
  const html = await page.text();
  record({ step: "login-page", status: page.status });
  const { signedIn, submitted, base } = /<input name="password"/.test(html) ? await signUp(html) : await nameOnly(html);
  const location = signedIn.headers.get("location");
  // The sent fields, less the password.
  record({ step: "signed-in", status: signedIn.status, query: submitted });
  if (!location) throw new Error(`sign-in answered ${signedIn.status}`);
  const callback = new URL(location, base);
  if (!loopback(callback.href)) throw new Error(`redirect leaves the machine: ${callback.origin}`);
  if (process.env.TESSEL_FAKE_BROWSER_FORGE === "1") {
    const forged = [
      ["GET", `${callback.origin}/callback?token=forged`],
      ["GET", `${callback.origin}/callback/guessed-nonce?token=forged`],
      ["POST", `${callback.origin}${callback.pathname}?token=forged`],
    ];
    for (const [method, target] of forged) {
      const res = await fetch(target, { method });
      await res.text();
      record({ step: "forged", method, path: new URL(target).pathname, status: res.status });
    }
  }
  const res = await fetch(callback);
  const body = await res.text();
  const title = /<title>([^<]*)<\/title>/.exec(body)?.[1];
  record({ step: "callback", status: res.status, title, contentType: res.headers.get("content-type") });
}

browse().catch((e) => {
  record({ step: "error", message: String(e?.message ?? e) });
  process.exit(1);
});
