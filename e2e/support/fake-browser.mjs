#!/usr/bin/env node
// Plays the system browser for sign-in tests, used as TESSEL_OPENER: the shell runs
// it with the login address as its only argument and waits for it to exit, like
// xdg-open. It therefore returns at once and browses from a detached child: fetch
// the login page, submit its form as a named test user, follow the redirect to the
// loopback callback and read the result page.
//
// Environment: TESSEL_FAKE_BROWSER_USER (default "e2e"), TESSEL_FAKE_BROWSER_LOG (a
// file that receives one JSON line per step, for the test to read).
import { spawn } from "node:child_process";
import { appendFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const [mode, address] = process.argv[2] === "--browse" ? ["browse", process.argv[3]] : ["open", process.argv[2]];
const logFile = process.env.TESSEL_FAKE_BROWSER_LOG;
const record = (step) => logFile && appendFileSync(logFile, JSON.stringify(step) + "\n");

if (!address) {
  console.error("usage: fake-browser.mjs <address>");
  process.exit(2);
}

if (mode === "open") {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), "--browse", address], {
    detached: true,
    stdio: "ignore",
    env: process.env,
  });
  child.unref();
  record({ step: "opened", address });
  process.exit(0);
}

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
  // The shell starts its callback server only after this launcher exits.
  let last;
  for (let i = 0; i < 100; i++) {
    try {
      const res = await fetch(callback);
      const body = await res.text();
      const title = /<title>([^<]*)<\/title>/.exec(body)?.[1];
      record({ step: "callback", status: res.status, title, contentType: res.headers.get("content-type") });
      return;
    } catch (e) {
      last = e;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`callback server never answered: ${last}`);
}

browse().catch((e) => {
  record({ step: "error", message: String(e?.message ?? e) });
  process.exit(1);
});
