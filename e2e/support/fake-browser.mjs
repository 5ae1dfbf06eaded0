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
import { appendFileSync } from "node:fs";

const address = process.argv[2];
const logFile = process.env.TESSEL_FAKE_BROWSER_LOG;
const record = (step) => logFile && appendFileSync(logFile, JSON.stringify(step) + "\n");

if (!address) {
  console.error("usage: fake-browser.mjs <address>");
  process.exit(2);
}
record({ step: "opened", address });

const loopback = (u) => ["127.0.0.1", "localhost", "[::1]"].includes(new URL(u).hostname);

async function browse() {
  // Tests never leave this machine.
  if (!loopback(address)) throw new Error(`refusing a non-loopback address: ${address}`);
  const page = await fetch(address);
  const html = await page.text();
  record({ step: "login-page", status: page.status });
  const form = /<form[^>]*action="([^"]*)"[^>]*>([\s\S]*?)<\/form>/.exec(html);
  if (!form) throw new Error("no sign-in form on the login page");
  const submit = new URL(form[1], address);
  const unescape = (s) => s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
  for (const m of form[2].matchAll(/<input type="hidden" name="([^"]+)" value="([^"]*)">/g))
    submit.searchParams.set(m[1], unescape(m[2]));
  submit.searchParams.set("user", process.env.TESSEL_FAKE_BROWSER_USER || "e2e");
  const signedIn = await fetch(submit, { redirect: "manual" });
  const location = signedIn.headers.get("location");
  record({ step: "signed-in", status: signedIn.status, query: Object.fromEntries(submit.searchParams) });
  if (signedIn.status !== 302 || !location) throw new Error(`sign-in answered ${signedIn.status}`);
  const callback = new URL(location, submit);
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
