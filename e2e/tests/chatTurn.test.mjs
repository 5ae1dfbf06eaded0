// A turn's life against the real window and the shell's scriptable fake sidecar:
// an agent process killed mid-tool ends the turn with an error, a tool request
// that comes while no thread is on screen after a reload is answered once the
// thread is back, one that races the user's cancel is never run, and text
// streamed before a reload is kept.
import assert from "node:assert/strict";
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, waitFor } from "../lib/app.mjs";
import { fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";
import { sendChatMessage } from "../support/ui.mjs";

const ORIGIN = "app://localhost";
const line = (method, params) => JSON.stringify({ jsonrpc: "2.0", method, params });
const chunk = (text, done = false) => line("stream_chunk", { session_id: "session-1", chunk: text, done });
const insert = (id, markup) =>
  line("tool_request", {
    session_id: "session-1",
    request_id: id,
    tool_name: "mcp__tessel-document__insert_line",
    tool_input: { line: 1, markup, format: "md" },
  });

/** The sidecar among the app's child processes (the app is the driver's child). */
function sidecarPid(appPid) {
  for (const task of readdirSync(`/proc/${appPid}/task`)) {
    const children = readFileSync(`/proc/${appPid}/task/${task}/children`, "utf8").trim().split(/\s+/).filter(Boolean);
    for (const pid of children) {
      const cmd = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      if (cmd.includes("chat-sidecar.bundle.mjs")) return Number(pid);
    }
  }
  return null;
}

describe("a chat turn end to end", { timeout: 170000 }, () => {
  let app;
  let resources;
  const js = (body, ...args) => app.driver.executeScript(body, ...args);
  const text = (selector) => js(`return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent)`, selector);
  const click = (selector) => js(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;`, selector);
  const until = (fn, message, timeout = 15000) => waitFor(fn, { message, timeout });
  const editorHas = (words) => js(`return document.querySelector(".ProseMirror")?.textContent.includes(arguments[0]) ?? false`, words);
  const results = (id) => receivedBySidecar(resources).filter((r) => r.method === "tool_result" && r.params.request_id === id);
  const idle = () => js(`return !!document.querySelector('button[title="Send"]')`);

  before(async () => {
    resources = fakeSidecarResources();
    app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources } });
    await app.driver.get(`${ORIGIN}/`);
    await until(() => click('button[aria-label="Create new document"]'), "the new-document button");
    await until(async () => (await app.driver.getCurrentUrl()).includes("/doc/"), "the document page");
    await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor");
    await until(() => click('button[title="Open chat panel"]'), "the chat toggle");
    await until(async () => (await text(".chat-empty")).join("").includes("Select Directory"), "an empty conversation");
    // The header's button says what it does now that the panel is open.
    assert.equal(await js(`return document.querySelector(".chat-panel-toggle")?.getAttribute("title")`), "Close chat panel");
    await sendChatMessage(app, "Hello agent");
    await until(idle, "the first reply's end");
  });
  after(async () => {
    await app?.quit();
    if (resources) rmSync(resources, { recursive: true, force: true });
  });

  it("an agent process killed during an agent-side tool ends the turn with an error, and the next message brings it back", async () => {
    await sendChatMessage(
      app,
      `!emit ${line("tool_use_info", { session_id: "session-1", tool_id: "u1", tool_name: "Bash", tool_input: { command: "make" } })}`,
    );
    await until(async () => (await text(".chat-tool-row .chat-tool-name")).some((t) => t.includes("Bash")), "the agent's tool row");
    const pid = sidecarPid(app.appPid());
    assert.ok(pid, "the sidecar process");
    process.kill(pid, "SIGKILL");
    await until(async () => (await text(".chat-error-strip")).join("").includes("The agent process stopped unexpectedly"), "the error for the dead process");
    assert.equal(await idle(), true);

    await sendChatMessage(app, "Are you back?");
    await until(
      () => receivedBySidecar(resources).some((r) => r.method === "init_session" && r.params.session_id === "session-1"),
      "the session taken up again",
    );
    await until(idle, "the reply after the restart");
    assert.deepEqual(await text(".chat-error-strip"), []);
  });

  it("a tool request that arrives while no thread is on screen after a reload is answered once the thread is back", async () => {
    // The agent waits for its answer: no more lines until then.
    await sendChatMessage(app, `!later 4000 ${insert("t-reload", "Written after the reload")}`);
    const sent = Date.now();
    // A new page (the hub starts empty) that shows no thread: the request waits in the hub.
    await app.driver.get(`${ORIGIN}/`);
    await until(() => js(`return !!document.querySelector('a[aria-label^="Open document:"]')`), "the dashboard");
    await new Promise((r) => setTimeout(r, Math.max(0, 5500 - (Date.now() - sent))));
    assert.equal(results("t-reload").length, 0);
    await click('a[aria-label^="Open document:"]');
    await until(() => editorHas("Written after the reload"), "the edit, made once the thread is back", 20000);
    await until(() => results("t-reload").length === 1, "the answer to the waiting request");
    assert.equal(results("t-reload")[0].params.result.success, true);
    // The agent, answered, finishes its reply.
    await invokeFromPage(app.driver, "send_chat_message", {
      sessionId: "session-1",
      message: `!emit ${[chunk("Done after the reload."), chunk("", true)].join("\n")}`,
    });
    await until(async () => (await text(".chat-row-assistant")).some((t) => t.includes("Done after the reload.")), "the reply's end");
    await until(idle, "the idle thread");
  });

  it("a tool request that races the user's cancel is answered as cancelled and never run, not even after the thread closes", async () => {
    await until(idle, "an idle thread");
    await sendChatMessage(app, `!later 1500 ${[insert("t-cancel", "Must never be written"), chunk("", true)].join("\n")}`);
    await until(() => click('button[title="Cancel"]'), "the cancel button");
    await click('button[title="Close"]');
    await until(async () => (await text(".chat-threads-title")).includes("LLM Chats"), "the thread list");
    await until(() => results("t-cancel").length === 1, "the cancelled request's answer");
    assert.deepEqual(results("t-cancel")[0].params.result, { success: false, error: "Request cancelled" });
    await new Promise((r) => setTimeout(r, 2000));
    assert.equal(results("t-cancel").length, 1);
    assert.equal(await editorHas("Must never be written"), false);
  });

  it("text streamed before a reload mid-reply is kept in the thread", async () => {
    await until(() => click(".chat-thread-item"), "the thread in the list");
    await until(idle, "the reopened thread");
    await sendChatMessage(app, `!emit ${chunk("Half a reply that was cut ")}`);
    await until(async () => (await text(".chat-row-assistant")).some((t) => t.includes("Half a reply that was cut")), "the streamed text");
    await app.driver.navigate().refresh();
    await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor after the reload", 20000);
    await until(async () => (await click(".chat-thread-item")) || (await text(".chat-row-user")).length > 0, "the thread after the reload");
    await until(async () => (await text(".chat-row-assistant")).some((t) => t.includes("Half a reply that was cut")), "the text kept across the reload");
  });
});
