// On a desktop whose session bus has no Secret Service: the good key is not kept until the user agrees, then it
// goes to a file only the user can read, and the agent is connected with it; Forget removes the file.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { secretServiceUnavailable, startSecretService } from "../support/secretService.mjs";

const sidecarRoot = join(repoRoot, "sidecar");
const bundle = join(sidecarRoot, "dist", "chat-sidecar.bundle.mjs");
const cliDir = join(sidecarRoot, "node_modules", "@anthropic-ai", "claude-code");
const KEY = "sk-ant-e2e-file-key-9Zk1";

test(
  "no Secret Service: the key goes to a user-only file only after the user agrees",
  { skip: !existsSync(bundle) ? "sidecar not built" : secretServiceUnavailable(), timeout: 175_000 },
  async () => {
    const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-keyfile-"));
    const home = join(dir, "home");
    mkdirSync(home);
    const bus = await startSecretService(home, { keyring: false });
    const { startFakeMessagesApi } = await import(join(sidecarRoot, "test", "real-cli", "fakeMessagesApi.mjs"));
    const api = await startFakeMessagesApi(undefined, { apiKey: KEY });
    const res = join(dir, "resources");
    mkdirSync(join(res, "node", "x64"), { recursive: true });
    symlinkSync(process.execPath, join(res, "node", "x64", "node"));
    symlinkSync(cliDir, join(res, "claude-cli"));
    symlinkSync(bundle, join(res, "chat-sidecar.bundle.mjs"));
    const app = await launchApp({
      home,
      env: { TESSEL_RESOURCES_DIR: res, DBUS_SESSION_BUS_ADDRESS: bus.address, ANTHROPIC_API_KEY: "", ANTHROPIC_AUTH_TOKEN: "" },
    });
    const keyFile = join(home, ".config", "tessel-docs", "agent-key");
    try {
      const js = (body, ...args) => app.driver.executeScript(body, ...args);
      const until = (fn, message, timeout = 60_000) => waitFor(fn, { message, timeout, interval: 200 });
      const card = () => js(`const c = document.querySelector('[data-testid="agent-connect-card"]'); return c ? c.textContent : null;`);
      const fill = async (selector, value) => {
        await js(
          `const f = document.querySelector(arguments[0]); Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(f, arguments[1]); f.dispatchEvent(new Event("input", { bubbles: true }));`,
          selector,
          value,
        );
        await until(
          () => js(`const b = document.querySelector(arguments[0]).form.querySelector('button[type="submit"]'); return !!b && !b.disabled;`, selector),
          "the form's button",
        );
        await js(`document.querySelector(arguments[0]).form.querySelector('button[type="submit"]').click()`, selector);
      };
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
      await until(async () => (await card())?.includes("Not connected"), "the card");

      await js(`document.querySelector(".agent-connect-advanced").open = true`);
      await fill("#agent-base-url", `http://127.0.0.1:${api.port}`);
      await until(
        () => js(`const f = document.querySelector("#agent-base-url"); return !!f && f.form.querySelector('button[type="submit"]').disabled;`),
        "the address saved",
      );
      await fill("#agent-api-key", KEY);
      await until(async () => (await card())?.includes("no keyring answered"), "the question about a file");
      assert.ok(!existsSync(keyFile), "nothing written before the user agreed");
      assert.match(await card(), /Not connected/);

      await until(
        () =>
          js(
            `const b = [...document.querySelectorAll('[data-testid="agent-connect-card"] button')].find((b) => b.textContent === "Keep it in a file only you can read"); if (!b) return false; b.click(); return true;`,
          ),
        "the consent button",
      );
      await until(async () => (await card()) === null, "connected", 60_000);
      assert.equal(readFileSync(keyFile, "utf8"), KEY + "\n");
      assert.equal(statSync(keyFile).mode & 0o777, 0o600);
      assert.equal(statSync(join(home, ".config", "tessel-docs")).mode & 0o777, 0o700);

      await js(`document.querySelector(".agent-connect-composer").click()`);
      await until(async () => (await card())?.includes("Kept in a file only you can read."), "where the key is kept");
      assert.match(await card(), /Connected with a key ending …9Zk1/);
      await until(
        () =>
          js(
            `const b = [...document.querySelectorAll('[data-testid="agent-connect-card"] button')].find((b) => b.textContent === "Forget key"); if (!b) return false; b.click(); return true;`,
          ),
        "Forget key",
      );
      await until(async () => (await card())?.includes("Not connected"), "not connected after Forget", 60_000);
      assert.ok(!existsSync(keyFile), "the file is gone");
    } finally {
      await app.quit();
      api.close();
      bus.stop();
      rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    }
  },
);
