// A conversation in the real app: the document page's chat panel talks to the
// shell's scriptable fake sidecar, which stands in for the agent.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { sendChatMessage } from "../support/ui.mjs";

const ORIGIN = "app://localhost";
const arch = process.arch === "arm64" ? "arm64" : "x64";

function fakeResources() {
  const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-chatpanel-"));
  mkdirSync(join(dir, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(dir, "node", arch, "node"));
  mkdirSync(join(dir, "claude-cli"));
  writeFileSync(join(dir, "claude-cli", "cli.js"), "// never run by the shell\n");
  copyFileSync(join(repoRoot, "shell/testing/fakes/fakeSidecar.mjs"), join(dir, "chat-sidecar.bundle.mjs"));
  writeFileSync(join(dir, "fake-config.json"), JSON.stringify({ init: "error" }));
  return dir;
}

const received = (dir) => {
  try {
    return readFileSync(join(dir, "received.jsonl"), "utf8")
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  } catch {
    return [];
  }
};

const line = (method, params) => JSON.stringify({ jsonrpc: "2.0", method, params });
const chunk = (session, text, done = false) => line("stream_chunk", { session_id: session, chunk: text, done });

describe("chat panel beside a document", { timeout: 170000 }, () => {
  let app;
  let resources;
  before(async () => {
    resources = fakeResources();
    app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources } });
  });
  after(async () => {
    await app?.quit();
    rmSync(resources, { recursive: true, force: true });
  });

  it("holds a conversation that edits the document, survives errors, cancel and a closed view, and is deleted", async () => {
    const { driver } = app;
    const js = (body, ...args) => driver.executeScript(body, ...args);
    const text = (selector) => js(`return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent)`, selector);
    const click = (selector) => js(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;`, selector);
    const until = (fn, message, timeout = 15000) => waitFor(fn, { message, timeout });
    const send = (message) => sendChatMessage(app, message);

    // A new local document, and its chat panel.
    await driver.get(`${ORIGIN}/`);
    await until(() => click('button[aria-label="Create new document"]'), "the new-document button");
    await until(async () => (await driver.getCurrentUrl()).includes("/doc/"), "the document page");
    await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor");
    await until(() => click('button[title="Open chat panel"]'), "the chat toggle");
    await until(async () => (await text(".chat-empty")).join("").includes("Select Directory"), "an empty conversation");

    // The agent cannot start: the message stays in the thread, marked, with Retry.
    await send("Hello agent");
    await until(async () => (await text(".chat-error-strip")).join("").startsWith("Failed to start chat session:"), "the start-up error");
    assert.deepEqual(await text(".chat-row-user .chat-not-sent"), ["Not sentRetry"]);
    writeFileSync(join(resources, "fake-config.json"), "{}");
    await click(".chat-not-sent button");
    // The fake's answer to a start is an empty closing chunk: the reply ends at once.
    await until(
      () => js(`return !!document.querySelector('button[title="Send"]') && !document.querySelector(".chat-not-sent, .chat-error-strip")`),
      "the first reply's end",
    );
    const session = received(resources)
      .filter((r) => r.method === "init_session")
      .at(-1).params.message;
    assert.equal(session, "Hello agent");
    assert.deepEqual(await text(".chat-row-user"), ["Hello agent"]);

    // A streamed answer with a document edit through the open editor.
    const edit = [
      chunk("session-1", "I will add "),
      chunk("session-1", "**a line**."),
      line("tool_request", {
        session_id: "session-1",
        request_id: "t1",
        tool_name: "mcp__tessel-document__insert_line",
        tool_input: { line: 1, markup: "Written by the agent", format: "md" },
      }),
      chunk("session-1", "", true),
    ].join("\n");
    await send(`!emit ${edit}`);
    await until(async () => (await text(".chat-tool-row .chat-tool-name")).includes("insert_line"), "the tool row");
    await until(() => js(`return document.querySelector(".ProseMirror").textContent.includes("Written by the agent")`), "the edit in the editor");
    await until(() => js(`return !!document.querySelector(".ProseMirror .mcp-highlight")`), "the agent highlight");
    const result = await until(() => received(resources).find((r) => r.method === "tool_result" && r.params.request_id === "t1"), "the tool result");
    assert.equal(result.params.result.success, true);
    assert.ok((await text(".chat-message-content strong")).includes("a line"));

    // A hostile answer stays inert.
    await send(
      `!emit ${[chunk("session-1", '[x](javascript:window.__pwned=1) <img src=x onerror="window.__pwned=2"> <b onclick="window.__pwned=3">bold</b>'), chunk("session-1", "", true)].join("\n")}`,
    );
    await until(async () => (await text(".chat-message-content")).some((t) => t.includes("onerror")), "the hostile answer as text");
    assert.equal(
      await js(`return document.querySelectorAll(".chat-message-content img, .chat-message-content b, .chat-message-content a[href^='javascript']").length`),
      0,
    );
    await js(`document.querySelectorAll(".chat-link-inert").forEach((e) => e.click())`);
    assert.equal(await js("return window.__pwned ?? null"), null);

    // Cancel in the middle of a reply.
    await send(`!emit ${chunk("session-1", "A long partial answer")}`);
    await until(async () => (await text(".chat-row-assistant")).some((t) => t.includes("A long partial answer")), "the partial answer");
    await click('button[title="Cancel"]');
    await until(async () => (await text(".chat-cancelled-notice")).includes("Request cancelled"), "the cancel notice");
    await until(() => received(resources).some((r) => r.method === "cancel_request"), "cancel at the agent");

    // The agent process dies: the turn ends with an error; the next message takes the session up again.
    await send("!exit 1");
    await until(async () => (await text(".chat-error-strip")).join("").includes("The agent process stopped unexpectedly"), "the error for the lost reply");
    await send("Are you back?");
    await until(
      () => received(resources).filter((r) => r.method === "init_session" && r.params.session_id === "session-1").length === 1,
      "the session resumed",
    );
    await until(() => js(`return !!document.querySelector('button[title="Send"]')`), "the reply after the restart");
    assert.equal(await js(`return document.querySelector(".chat-error-strip")`), null);

    // Close the thread while the agent still works: the edit lands from the background.
    const later = [
      line("tool_request", {
        session_id: "session-1",
        request_id: "t2",
        tool_name: "mcp__tessel-document__insert_line",
        tool_input: { line: 1, markup: "Added while the panel showed the list", format: "md" },
      }),
      chunk("session-1", "Background work done."),
      chunk("session-1", "", true),
    ].join("\n");
    await send(`!later 3000 ${later}`);
    await click('button[title="Close"]');
    await until(async () => (await text(".chat-threads-title")).includes("LLM Chats"), "the thread list");
    await until(() => js(`return document.querySelector(".ProseMirror").textContent.includes("Added while the panel showed the list")`), "the background edit");
    await until(() => received(resources).some((r) => r.method === "tool_result" && r.params.request_id === "t2"), "the background tool result");

    // Reopen it: every message in place.
    await click(".chat-thread-item");
    await until(async () => (await text(".chat-row-assistant")).some((t) => t.includes("Background work done.")), "the reopened thread");
    const rows = await text(".chat-row");
    for (const expected of ["Hello agent", "insert_line", "A long partial answer", "Request cancelled", "Are you back?", "Background work done."])
      assert.ok(
        rows.some((t) => t.includes(expected)),
        `reopened thread shows ${expected}`,
      );

    // Delete it: gone from the list, the session stopped.
    await click('button[title="Delete conversation"]');
    await until(async () => (await text(".chat-threads-empty p")).includes("No conversations yet"), "the empty list");
    await until(() => received(resources).some((r) => r.method === "stop_session"), "stop at the agent");
  });
});
