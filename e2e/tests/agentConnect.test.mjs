// A new user connects the agent from inside the app: the card in place of the empty thread, the address of an
// offline Messages API stand-in (which checks the key header) under Advanced, a wrong key refused, the right one
// kept in a real Secret Service, a turn whose edit lands, still connected after a restart, and Forget. The key
// must not appear in any log, in web storage or on any process's command line.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { secretServiceUnavailable, startSecretService } from "../support/secretService.mjs";
import { sendChatMessage } from "../support/ui.mjs";

const sidecarRoot = join(repoRoot, "sidecar");
const bundle = join(sidecarRoot, "dist", "chat-sidecar.bundle.mjs");
const cliDir = join(sidecarRoot, "node_modules", "@anthropic-ai", "claude-code");
const KEY = "sk-ant-e2e-right-key-7Q2x";
const WRONG = "sk-ant-e2e-wrong-key-0000";

function unavailable() {
  if (!existsSync(join(cliDir, "cli.js"))) return "Claude Code CLI not installed";
  if (!existsSync(bundle)) return "sidecar not built";
  return secretServiceUnavailable();
}

function resources(dir) {
  const res = join(dir, "resources");
  const arch = process.arch === "arm64" ? "arm64" : "x64";
  mkdirSync(join(res, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(res, "node", arch, "node"));
  symlinkSync(cliDir, join(res, "claude-cli"));
  symlinkSync(bundle, join(res, "chat-sidecar.bundle.mjs"));
  return res;
}

/** Every process's command line, as text. */
function allCommandLines() {
  const out = [];
  for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      out.push(readFileSync(`/proc/${pid}/cmdline`, "utf8").replaceAll("\0", " "));
    } catch {
      // gone meanwhile
    }
  }
  return out.join("\n");
}

function filesUnder(dir) {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((e) => e.isFile())
    .map((e) => join(e.parentPath ?? e.path, e.name));
}

test("connect the agent with a key kept in the Secret Service, use it, restart, forget it", { skip: unavailable(), timeout: 175_000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-connect-"));
  const home = join(dir, "home");
  mkdirSync(home);
  const keyring = await startSecretService(home);
  const { startFakeMessagesApi } = await import(join(sidecarRoot, "test", "real-cli", "fakeMessagesApi.mjs"));
  const apiLog = join(dir, "api.jsonl");
  const api = await startFakeMessagesApi(apiLog, { apiKey: KEY });
  const baseUrl = `http://127.0.0.1:${api.port}`;
  // No credentials of this machine may count: the user starts with nothing.
  const env = {
    TESSEL_RESOURCES_DIR: resources(dir),
    DBUS_SESSION_BUS_ADDRESS: keyring.address,
    ANTHROPIC_API_KEY: "",
    ANTHROPIC_AUTH_TOKEN: "",
    ANTHROPIC_BASE_URL: "",
    CLAUDE_CODE_USE_BEDROCK: "",
    CLAUDE_CODE_USE_VERTEX: "",
  };
  let app = null;
  const logs = [];
  try {
    const open = async () => {
      app = await launchApp({ home, env });
      const js = (body, ...args) => app.driver.executeScript(body, ...args);
      const until = (fn, message, timeout = 60_000) => waitFor(fn, { message, timeout, interval: 200 });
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
      return { js, until };
    };
    // React reads the value from its input event; the form is sent once it has re-rendered with it.
    const fill = async (js, selector, value) => {
      await js(
        `const f = document.querySelector(arguments[0]);
         Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(f, arguments[1]);
         f.dispatchEvent(new Event("input", { bubbles: true }));`,
        selector,
        value,
      );
      await waitFor(
        () => js(`const b = document.querySelector(arguments[0]).form.querySelector('button[type="submit"]'); return !!b && !b.disabled;`, selector),
        { message: `the ${selector} form's button` },
      );
      await js(`document.querySelector(arguments[0]).form.querySelector('button[type="submit"]').click()`, selector);
    };
    const cardText = (js) => js(`const c = document.querySelector('[data-testid="agent-connect-card"]'); return c ? c.textContent : null;`);

    // 1. Not connected: the card stands where the empty thread would be, before any message.
    let { js, until } = await open();
    await until(async () => (await cardText(js))?.includes("Not connected"), "the Connect the agent card");
    assert.equal(await js(`return document.querySelector(".chat-message-content")`), null);

    // 2. The stand-in's address under Advanced, then a wrong key: refused with a clear text, nothing kept.
    await js(`document.querySelector(".agent-connect-advanced").open = true`);
    await fill(js, "#agent-base-url", baseUrl);
    await until(
      () =>
        js(
          `const f = document.querySelector("#agent-base-url"); return !!f && f.value === arguments[0] && f.form.querySelector('button[type="submit"]').disabled;`,
          baseUrl,
        ),
      "the address saved",
    );
    await fill(js, "#agent-api-key", WRONG);
    await until(
      async () =>
        /Claude refused this key/.test(
          (await js(`const e = document.querySelector('[data-testid="agent-connect-error"]'); return e ? e.textContent : ""`)) ?? "",
        ),
      "the refusal text",
      60_000,
    );
    assert.equal(keyring.lookup("agent-api-key"), null);

    // 3. The right key: checked, kept in the keyring, the card gives way to the thread; a turn edits the document.
    await fill(js, "#agent-api-key", KEY);
    await until(async () => (await cardText(js)) === null, "the card gone once connected", 60_000);
    assert.equal(keyring.lookup("agent-api-key"), KEY);
    assert.equal(await js(`return document.querySelector("#agent-api-key")`), null);
    await sendChatMessage(app, "now edit the document", { timeout: 60_000, interval: 200 });
    await until(
      () => js(`return Array.from(document.querySelectorAll(".ProseMirror p")).some((p) => p.textContent === "Hi")`),
      "the agent's line in the editor",
      90_000,
    );
    const requests = readFileSync(apiLog, "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.ok(
      requests.some((r) => r.refusedKey),
      "the wrong key reached the stand-in and was refused",
    );
    assert.ok(requests.filter((r) => !r.refusedKey && (r.tools ?? []).length > 0).length >= 1, "the turn was answered with the stored key");

    // The key in no argv, no web storage, no page text.
    assert.ok(!allCommandLines().includes(KEY), "the key is on no command line");
    const page = await js(`return JSON.stringify({ local: { ...localStorage }, session: { ...sessionStorage } }) + document.documentElement.outerHTML`);
    assert.ok(!page.includes(KEY) && !page.includes(KEY.slice(0, -4)), "the page and its storage hold no key");
    logs.push(app.stdout(), app.stderr());
    await app.quit();
    app = null;

    // 4. A restart: still connected, with only the key's last four characters shown.
    ({ js, until } = await open());
    await until(
      async () => (await js(`const b = document.querySelector(".agent-connect-composer"); return b ? b.textContent : ""`)) === "Connection",
      "the composer's connection button",
    );
    assert.equal(await cardText(js), null, "no card when connected");
    await js(`document.querySelector(".agent-connect-composer").click()`);
    await until(async () => (await cardText(js))?.includes("Connected with a key ending …7Q2x"), "the status line");

    // 5. Forget: gone from the keyring, and the card says so.
    await js(`[...document.querySelectorAll('[data-testid="agent-connect-card"] button')].find((b) => b.textContent === "Forget key").click()`);
    await until(async () => (await cardText(js))?.includes("Not connected"), "not connected after Forget", 60_000);
    assert.equal(keyring.lookup("agent-api-key"), null);
    logs.push(app.stdout(), app.stderr());
    await app.quit();
    app = null;

    // 6. The key is in no output of the app, no file of the user's home (logs, settings, the agent's own files,
    // web storage) other than the keyring's, and there is no key file: the user was never asked for one.
    for (const text of logs) assert.ok(!text.includes(KEY), "the key is in no output of the app");
    assert.ok(existsSync(join(home, ".tessel-chat.log")), "the chat log was written");
    const files = filesUnder(home).filter((f) => !f.includes("/keyrings/"));
    for (const f of files) assert.ok(!readFileSync(f).includes(KEY), `the key is not in ${f}`);
    assert.ok(!existsSync(join(home, ".config", "tessel-docs", "agent-key")), "no key file without consent");
  } catch (err) {
    // What the card and the shell said, for whoever reads the failure.
    if (app) {
      const card = await app.driver
        .executeScript(`const c = document.querySelector('[data-testid="agent-connect-card"]'); return c ? c.textContent : "(no card)"`)
        .catch(() => "?");
      console.error(`card: ${card}\napp stderr (tail): ${app.stderr().slice(-3000)}`);
    }
    throw err;
  } finally {
    if (app) await app.quit();
    api.close();
    keyring.stop();
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
