// Signing in with the Claude account from the card: the shell runs the program's `auth login` (here a scripted
// stand-in behaving as the real one was observed to with pipes), the browser is the app's launcher, a cancel ends
// the wait, and a finished sign-in turns the status to connected.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const bundle = join(repoRoot, "sidecar", "dist", "chat-sidecar.bundle.mjs");
const standIn = join(repoRoot, "e2e", "support", "fake-login");

test(
  "sign in with the Claude account: cancel, then finish in the browser",
  { skip: existsSync(bundle) ? false : "sidecar not built", timeout: 175_000 },
  async () => {
    const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-login-"));
    const res = join(dir, "resources");
    mkdirSync(join(res, "node", process.arch === "arm64" ? "arm64" : "x64"), { recursive: true });
    symlinkSync(process.execPath, join(res, "node", process.arch === "arm64" ? "arm64" : "x64", "node"));
    symlinkSync(standIn, join(res, "claude-cli"));
    symlinkSync(bundle, join(res, "chat-sidecar.bundle.mjs"));
    const browserLog = join(dir, "browser.log");
    const mode = join(dir, "browser-mode");
    writeFileSync(browserLog, "");
    writeFileSync(mode, "idle");
    const app = await launchApp({
      env: {
        TESSEL_RESOURCES_DIR: res,
        TESSEL_OPENER: join(standIn, "browser.mjs"),
        FAKE_BROWSER_LOG: browserLog,
        FAKE_BROWSER_MODE_FILE: mode,
        ANTHROPIC_API_KEY: "",
        ANTHROPIC_AUTH_TOKEN: "",
        DBUS_SESSION_BUS_ADDRESS: "",
      },
    });
    try {
      const js = (body, ...args) => app.driver.executeScript(body, ...args);
      const until = (fn, message, timeout = 60_000) => waitFor(fn, { message, timeout, interval: 200 });
      const card = () => js(`const c = document.querySelector('[data-testid="agent-connect-card"]'); return c ? c.textContent : null;`);
      const clickText = (text) =>
        js(
          `const b = [...document.querySelectorAll('[data-testid="agent-connect-card"] button')].find((b) => b.textContent === arguments[0] && !b.disabled); if (!b) return false; b.click(); return true;`,
          text,
        );

      await app.driver.get("app://localhost/");
      await until(
        () => js(`const b = document.querySelector('button[aria-label="Create new document"]'); if (!b) return false; b.click(); return true;`),
        "the new-document button",
      );
      await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor");
      await until(
        () => js(`const b = document.querySelector('button[title="Open chat panel"]'); if (!b) return false; b.click(); return true;`),
        "the chat toggle",
      );
      await until(async () => (await card())?.includes("Not connected"), "the card, signed out");

      // The browser opens through the launcher with the program's own localhost callback; the user gives up.
      await until(() => clickText("Sign in"), "the Sign in button");
      await until(async () => (await card())?.includes("Finish signing in in your browser"), "waiting for the browser");
      await until(() => readFileSync(browserLog, "utf8").includes("redirect_uri=http%3A%2F%2Flocalhost%3A"), "the launcher given the address");
      await until(() => clickText("Cancel"), "the Cancel button");
      await until(async () => (await card())?.includes("Sign-in was cancelled."), "the cancel reported");
      assert.match(await card(), /Not connected/);

      // This time the user finishes in the browser: the card gives way to the thread.
      writeFileSync(mode, "answer");
      await until(() => clickText("Sign in"), "the Sign in button again");
      await until(async () => (await card()) === null, "the card gone once signed in");
      await js(`document.querySelector(".agent-connect-composer").click()`);
      await until(async () => (await card())?.includes("Connected with your Claude account"), "the status line");
      assert.equal(readFileSync(browserLog, "utf8").trim().split("\n").length, 2);
    } finally {
      await app.quit();
      rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
  },
);
