// Accessibility audit of the chat and review screens and the sharing dialog, in the
// real app: axe-core (npm) run inside the web view through WebDriver.
//   node e2e/scripts/axeAuditChat.mjs [out.json] [--dark] [--shots=DIR] [--scale=2]
// --shots keeps a screenshot of each screen (compositing on); --scale=2 starts the app
// with GDK_SCALE=2 (run it under an Xvfb of at least 3400x2200).
// The agent is the shell's scriptable fake sidecar (a reply with Markdown and a document
// edit); the sharing dialog needs the cloud space, so the stand-in service runs on the
// interface's default address with its development routes (sign-in).
// Prints one line per screen with the violations by impact, then every serious or
// critical one with its nodes, then every minor or moderate one; the whole result goes to out.json.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { launchApp, waitFor } from "../lib/app.mjs";
import { fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { sendChatMessage } from "../support/ui.mjs";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const dark = process.argv.includes("--dark");
const out = process.argv.slice(2).find((a) => !a.startsWith("--")) ?? "/tmp/tessel-axe-chat.json";
const shots = process.argv.find((a) => a.startsWith("--shots="))?.slice(8);
const scale = Number(process.argv.find((a) => a.startsWith("--scale="))?.slice(8) ?? 1);
if (shots) mkdirSync(shots, { recursive: true });

const line = (method, params) => JSON.stringify({ jsonrpc: "2.0", method, params });
const chunk = (text, done = false) => line("stream_chunk", { session_id: "session-1", chunk: text, done });
const tool = (id, name, input) =>
  line("tool_request", { session_id: "session-1", request_id: id, tool_name: `mcp__tessel-document__${name}`, tool_input: input });

const resources = fakeSidecarResources({});
const service = await startStandIn({ port: 8787, devRoutes: true });
const app = await launchApp({
  compositing: !!shots,
  env: { TESSEL_RESOURCES_DIR: resources, TESSEL_OPENER: "/bin/false", ...(scale !== 1 ? { GDK_SCALE: String(scale) } : {}) },
});
const { driver } = app;
const js = (code, ...a) => driver.executeScript(code, ...a);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const click = (sel) => waitFor(() => js("const e = document.querySelector(arguments[0]); if (e) e.click(); return !!e;", sel), { message: sel });
// A press from the keyboard (detail 0), so menus open on their first item as they do for Enter.
const press = (sel) =>
  waitFor(
    () => js("const e = document.querySelector(arguments[0]); if (e) e.dispatchEvent(new MouseEvent('click', { bubbles: true, detail: 0 })); return !!e;", sel),
    { message: sel },
  );
const escape = () => js("(document.activeElement ?? document).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");

const skipped = [];
async function step(name, fn) {
  try {
    await fn();
  } catch (error) {
    skipped.push(`${name}: ${String(error.message ?? error).split("\n")[0]}`);
    await escape().catch(() => {});
  }
}

async function audit(name, results) {
  if (dark) await js("document.documentElement.classList.add('dark')");
  await sleep(400);
  if (!(await js("return typeof window.axe === 'object'"))) await js(axeSource + "\nreturn true;");
  const r = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }, resultTypes: ["violations"] })
      .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })) }))),
            (e) => done({ error: String(e) }));`);
  if (r.error) throw new Error(`${name}: ${r.error}`);
  const byImpact = {};
  for (const v of r) byImpact[v.impact] = (byImpact[v.impact] ?? 0) + v.nodes.length;
  console.log(`${name.padEnd(34)} ${JSON.stringify(byImpact)}`);
  results[name] = r;
  if (shots) {
    const file = `${scale !== 1 ? `x${scale}-` : ""}chat-${name.replace(/[^a-z0-9]+/gi, "-").replace(/-$/, "")}-${dark ? "dark" : "light"}.png`;
    writeFileSync(join(shots, file), await driver.takeScreenshot(), "base64");
  }
}

const results = {};
try {
  await driver.get("app://localhost/index.html");
  await waitFor(() => js("return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.new-button-full')"), {
    message: "the dashboard",
    timeout: 20000,
  });
  await click(".new-button-full");
  await waitFor(() => js("return !!document.querySelector('.tessel-editor h1')"), { message: "the editor", timeout: 20000 });
  await js(`const v = window.editorView; const t = v.state.tr.insertText("Trip plan", 1);
    v.dispatch(t.insertText("We leave on Monday.", t.doc.child(0).nodeSize + 1));`);
  await click("button[title='Open chat panel']");
  await waitFor(() => js("return !!document.querySelector('.chat-input-field')"), { message: "the composer" });
  await audit("chat panel (new conversation)", results);

  await step("model picker", async () => {
    await press(".chat-model-picker");
    await waitFor(() => js("return !!document.querySelector('.chat-menu-list')"), { message: "the model menu", timeout: 3000 });
    await audit("model picker", results);
    await escape();
  });
  await step("permission picker", async () => {
    await press(".chat-mode-picker");
    await waitFor(() => js("return !!document.querySelector('.chat-menu-list')"), { message: "the permission menu", timeout: 3000 });
    await audit("permission picker", results);
    await escape();
  });

  // A conversation: the fake's greeting, then a Markdown reply and an edit of the document.
  await sendChatMessage(app, "Hello agent");
  await waitFor(() => js("return !!document.querySelector('button[title=\"Send\"]')"), { message: "the first reply's end", timeout: 20000 });
  const turn = [
    chunk("I changed the **day**:\n\n- Monday became Tuesday\n- nothing else\n\n`replace_line` on line 1."),
    tool("e1", "replace_line", { line: 1, markup: "We leave on Tuesday.", format: "md" }),
    chunk("", true),
  ].join("\n");
  await sendChatMessage(app, `!emit ${turn}`);
  await waitFor(() => receivedBySidecar(resources).some((r) => r.method === "tool_result" && r.params.request_id === "e1"), {
    message: "the tool result",
    timeout: 20000,
  });
  await waitFor(() => js("return document.querySelector('.tessel-editor')?.textContent.includes('Tuesday')"), { message: "the edit in the document" });
  await audit("chat thread (reply and edit)", results);

  await step("tool detail dialog", async () => {
    await click("button.chat-tool-row");
    await waitFor(() => js("return !!document.querySelector('[role=dialog]')"), { message: "the tool dialog", timeout: 3000 });
    await audit("tool detail dialog", results);
    await escape();
  });

  await step("review marks", async () => {
    await click(".review-bar-switch input");
    await waitFor(() => js("return document.querySelectorAll('.ProseMirror .review-inserted').length > 0"), { message: "the marked change", timeout: 5000 });
    await audit("document with review marks", results);
  });

  await step("thread list", async () => {
    await click(".chat-thread-header button[aria-label='Close'], button.chat-icon-button[aria-label='Close']");
    await waitFor(() => js("return !!document.querySelector('.chat-threads')"), { message: "the thread list", timeout: 5000 });
    await audit("chat thread list", results);
  });

  // The sharing dialog, in the cloud space.
  await step("sharing dialog", async () => {
    const { token } = await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "alice" }) })).json();
    await driver.get("app://localhost/index.html");
    await waitFor(() => js("return document.documentElement.dataset.authState === 'stub'"), { message: "the stub user", timeout: 20000 });
    await js('window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', token);
    await waitFor(() => js("return document.documentElement.dataset.authState === 'signed-in'"), { message: "signed in", timeout: 20000 });
    await click("button.space-button[title='Switch to Cloud Space']");
    await waitFor(() => js("return localStorage.getItem('tessel-current-space') === 'cloud' && !!document.querySelector('.new-button-full')"), {
      message: "the cloud space",
      timeout: 20000,
    });
    await audit("home (cloud space)", results);
    await click(".new-button-full");
    await waitFor(() => js("return !!document.querySelector('.tessel-editor h1')"), { message: "the cloud editor", timeout: 20000 });
    await js(`const v = window.editorView; v.dispatch(v.state.tr.insertText("Shared plan", 1));`);
    await click("button[aria-label='Share document']");
    await waitFor(() => js("return !!document.querySelector('.invite-form input')"), { message: "the sharing dialog", timeout: 10000 });
    await audit("sharing dialog", results);
  });
} finally {
  writeFileSync(out, JSON.stringify(results, null, 2));
  await app.quit();
  await service.stop();
  rmSync(resources, { recursive: true, force: true });
}

const totals = {};
for (const vs of Object.values(results)) for (const v of vs) totals[v.impact] = (totals[v.impact] ?? 0) + v.nodes.length;
console.log(`total nodes by impact: ${JSON.stringify(totals)}`);
if (skipped.length) console.log(`not reached: ${skipped.join("; ")}`);
for (const [screen, vs] of Object.entries(results))
  for (const v of vs)
    console.log(
      `\n[${v.impact}] ${screen}: ${v.id} — ${v.help}\n  ${v.nodes
        .slice(0, 6)
        .map((n) => `${n.target}\n    ${(n.summary ?? "").split("\n").slice(0, 3).join(" ")}`)
        .join("\n  ")}`,
    );
