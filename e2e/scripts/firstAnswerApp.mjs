// Enter to the first streamed chunk on the page, in the real app with the real sidecar and program against an
// instant offline Messages API on loopback: a new chat whose agent was started when its thread came on screen,
// and a follow-up. node e2e/scripts/firstAnswerApp.mjs [rounds]
import { mkdirSync, mkdtempSync, symlinkSync } from "node:fs";
import os, { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const rounds = Number(process.argv[2] ?? 5);
const KEY = "sk-ant-bench-app-0000";
const sidecarRoot = join(repoRoot, "sidecar");
const { startFakeMessagesApi } = await import(join(sidecarRoot, "test", "real-cli", "fakeMessagesApi.mjs"));
const api = await startFakeMessagesApi(undefined, { apiKey: KEY });
const dir = mkdtempSync(join(tmpdir(), "tessel-first-answer-"));
const res = join(dir, "resources");
mkdirSync(join(res, "node", "x64"), { recursive: true });
symlinkSync(process.execPath, join(res, "node", "x64", "node"));
symlinkSync(join(sidecarRoot, "node_modules", "@anthropic-ai", "claude-code"), join(res, "claude-cli"));
symlinkSync(join(sidecarRoot, "dist", "chat-sidecar.bundle.mjs"), join(res, "chat-sidecar.bundle.mjs"));
const app = await launchApp({
  env: { TESSEL_RESOURCES_DIR: res, ANTHROPIC_API_KEY: KEY, ANTHROPIC_BASE_URL: `http://127.0.0.1:${api.port}`, DBUS_SESSION_BUS_ADDRESS: "" },
});
const js = (code, ...args) => app.driver.executeScript(code, ...args);
const until = (fn, message, timeout = 60000) => waitFor(fn, { message, timeout, interval: 20 });
const p50 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];

// Types the message, presses Send and notes the time; an observer notes when the answer's first text shows.
async function enterToFirstChunk(text) {
  await until(() => js(`const f = document.querySelector(".chat-input-field"); return !!f && !f.disabled`), "composer");
  await js(
    `window.__firstChunkAt = 0;
     const list = document.querySelector(".chat-thread-messages");
     const seen = () => [...list.querySelectorAll(".chat-message-content")].filter((e) => e.textContent.includes("Hello from the offline API")).length;
     const before = seen();
     const obs = new MutationObserver(() => { if (!window.__firstChunkAt && seen() > before) { window.__firstChunkAt = performance.now(); obs.disconnect(); } });
     obs.observe(list, { childList: true, subtree: true, characterData: true });
     const f = document.querySelector(".chat-input-field");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(f, arguments[0]);
     f.dispatchEvent(new Event("input", { bubbles: true }));`,
    text,
  );
  await until(() => js(`return !!document.querySelector('button[title="Send"]:not([disabled])')`), "send button");
  const t0 = await js(`const t = performance.now(); document.querySelector('button[title="Send"]').click(); return t;`);
  // An answer that never shows (the thread missed a reply that ended within its start) is counted, not timed.
  const shown = await until(() => js(`return window.__firstChunkAt`), "first chunk", 15000).then(
    () => true,
    () => false,
  );
  const t1 = await js(`return window.__firstChunkAt`);
  await until(() => js(`return !document.querySelector(".chat-working")`), "turn end");
  if (!shown) missed++;
  return shown ? t1 - t0 : null;
}

let missed = 0;
const prepared = [];
const followUp = [];
try {
  await app.driver.get("app://localhost/");
  await until(
    () => js(`const b = document.querySelector('button[aria-label="Create new document"]'); if (!b) return false; b.click(); return true;`),
    "new document",
    30000,
  );
  await until(() => js(`return !!document.querySelector(".ProseMirror")`), "editor", 30000);
  await until(() => js(`const b = document.querySelector('button[title="Open chat panel"]'); if (!b) return false; b.click(); return true;`), "chat toggle");
  for (let i = 0; i <= rounds; i++) {
    if (i > 0) {
      // A new chat: back to the list, then "New chat".
      await until(() => js(`const b = document.querySelector('button[aria-label="Close"]'); if (!b) return false; b.click(); return true;`), "close thread");
      await until(
        () =>
          js(`const b = [...document.querySelectorAll("button")].find((b) => /new chat/i.test(b.textContent)); if (!b) return false; b.click(); return true;`),
        "new chat",
      );
    }
    await new Promise((r) => setTimeout(r, 4000)); // the thread has been on screen a while before the user sends
    const a = await enterToFirstChunk(`hello ${i}`);
    await new Promise((r) => setTimeout(r, 2500)); // the title's one-shot process
    const b = await enterToFirstChunk(`and again ${i}`);
    if (i > 0) {
      if (a !== null) prepared.push(a);
      if (b !== null) followUp.push(b);
    }
  }
} catch (err) {
  const seen = await js(`return (document.querySelector(".chat-root") || document.body).innerText`).catch(() => "?");
  console.error(`page: ${seen}\napp stderr tail: ${app.stderr().slice(-4000)}`);
  throw err;
} finally {
  await app.quit();
  api.close();
}
console.log(
  `In the app, Enter to first chunk on the page, p50 of ${rounds} (load average ${os
    .loadavg()
    .map((x) => x.toFixed(2))
    .join(" ")}):`,
);
console.log(`  new chat, agent started when the thread came on screen: ${p50(prepared).toFixed(0)} ms  (${prepared.map((x) => x.toFixed(0)).join(", ")})`);
console.log(`  follow-up: ${p50(followUp).toFixed(0)} ms  (${followUp.map((x) => x.toFixed(0)).join(", ")})`);
console.log(`  answers that never showed on the page: ${missed}`);
