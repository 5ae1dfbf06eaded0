// The whole stack: the app's chat panel, the real sidecar bundle and the pinned Claude Code program,
// which talks to the offline Messages API stand-in inside a network namespace that has only loopback.
// The scripted model reads the document, then inserts a line; the line lands in the editor and the
// answers stream into the panel.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { sendChatMessage } from "../support/ui.mjs";

const sidecarRoot = join(repoRoot, "sidecar");
const bundle = join(sidecarRoot, "dist", "chat-sidecar.bundle.mjs");
const cliDir = join(sidecarRoot, "node_modules", "@anthropic-ai", "claude-code");
const runner = join(sidecarRoot, "test", "real-cli", "sidecarInNetns.mjs");

function unavailable() {
  if (spawnSync("unshare", ["-n", "ip", "link", "set", "lo", "up"]).status !== 0) return "needs `unshare -n` and `ip`";
  if (!existsSync(join(cliDir, "cli.js"))) return "Claude Code CLI not installed";
  if (!existsSync(bundle)) return "sidecar not built";
  return false;
}

// The resources folder's sidecar is a launcher: it runs the real bundle in a fresh network namespace,
// with a HOME of its own so no credentials or settings of this machine count.
function realResources(dir) {
  const res = join(dir, "resources");
  const arch = process.arch === "arm64" ? "arm64" : "x64";
  mkdirSync(join(res, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(res, "node", arch, "node"));
  symlinkSync(cliDir, join(res, "claude-cli"));
  const home = join(dir, "agent-home");
  mkdirSync(home);
  const env = {
    HOME: home,
    CLAUDE_CLI_PATH: join(cliDir, "cli.js"),
    FAKE_API_LOG: join(dir, "api.jsonl"),
    FAKE_API_KEY: "sk-ant-offline-test",
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_AUTOUPDATER: "1",
  };
  writeFileSync(
    join(res, "chat-sidecar.bundle.mjs"),
    `import { spawn } from "node:child_process";
const env = { ...process.env, ...${JSON.stringify(env)} };
for (const k of ["ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDE_CODE_OAUTH_TOKEN", "CLAUDE_CONFIG_DIR"]) delete env[k];
const child = spawn("unshare", ["-n", process.execPath, ${JSON.stringify(runner)}, ${JSON.stringify(bundle)}], { stdio: "inherit", env });
child.on("exit", (code) => process.exit(code ?? 1));
process.on("SIGTERM", () => child.kill("SIGTERM"));
`,
  );
  return res;
}

/** Whether any process runs from, or names, a path inside `dir`. */
function processesIn(dir) {
  for (const pid of readdirSync("/proc").filter((n) => /^\d+$/.test(n))) {
    try {
      if (readlinkSync(`/proc/${pid}/cwd`).startsWith(dir)) return true;
      if (readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(dir)) return true;
    } catch {
      // The process ended while we looked.
    }
  }
  return false;
}

test("the real agent reads the document and inserts a line through the chat panel", { skip: unavailable(), timeout: 175_000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-realstack-"));
  const app = await launchApp({ env: { TESSEL_RESOURCES_DIR: realResources(dir) } });
  try {
    const { driver } = app;
    const js = (body, ...args) => driver.executeScript(body, ...args);
    const click = (sel) => js(`const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;`, sel);
    const texts = (sel) => js(`return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent)`, sel);
    const until = (fn, message, timeout = 60_000) => waitFor(fn, { message, timeout, interval: 200 });
    const send = (message) => sendChatMessage(app, message, { timeout: 60_000, interval: 200 });

    await driver.get("app://localhost/");
    await until(() => click('button[aria-label="Create new document"]'), "the new-document button");
    await until(async () => (await driver.getCurrentUrl()).includes("/doc/"), "the document page");
    await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor");
    await until(() => click('button[title="Open chat panel"]'), "the chat toggle");

    await send("please read the document");
    await until(async () => (await texts(".chat-tool-name")).includes("read_document"), "the read_document row");
    await until(async () => (await texts(".chat-message-content")).some((t) => t.startsWith("Tool said:")), "the answer after reading");
    assert.match(
      (await texts(".chat-message-content")).find((t) => t.startsWith("Tool said:")),
      /"success":true/,
    );
    assert.equal(await js(`return document.querySelector(".chat-error-strip, .chat-startup-error")`), null);

    await send("now edit the document");
    await until(
      () => js(`return Array.from(document.querySelectorAll(".ProseMirror p")).some((p) => p.textContent === "Hi")`),
      "the inserted line in the editor",
    );
    await until(async () => (await texts(".chat-tool-name")).includes("insert_line"), "the insert_line row");
    await until(async () => (await texts(".chat-message-content")).filter((t) => t.startsWith("Tool said:")).length === 2, "the answer after editing");
    const api = readFileSync(join(dir, "api.jsonl"), "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    assert.ok(api.length >= 4, "the model was asked through the offline API");
  } finally {
    await app.quit();
    // The agent's programs (the conversation's and a pre-started one) may still be writing their home's files
    // while they wind down after the app: wait until no process works in the scratch folder, then remove it.
    await waitFor(() => !processesIn(dir), { message: "the agent's programs to end after the app", timeout: 30_000, interval: 200 });
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
