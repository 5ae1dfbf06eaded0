// The agent bridge through the real shell: chat commands from the page reach a fake
// sidecar process, and what it prints comes back to the page as events.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const ORIGIN = "app://localhost";
const arch = process.arch === "arm64" ? "arm64" : "x64";

// A resources folder whose sidecar is the scriptable fake of the shell's unit tests.
function fakeResources() {
  const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-chat-"));
  mkdirSync(join(dir, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(dir, "node", arch, "node"));
  mkdirSync(join(dir, "claude-cli"));
  writeFileSync(join(dir, "claude-cli", "cli.js"), "// never run by the shell\n");
  copyFileSync(join(repoRoot, "shell/testing/fakes/fakeSidecar.mjs"), join(dir, "chat-sidecar.bundle.mjs"));
  writeFileSync(join(dir, "fake-config.json"), "{}");
  return dir;
}

function received(dir) {
  try {
    return readFileSync(join(dir, "received.jsonl"), "utf8")
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  } catch {
    return [];
  }
}

describe("agent bridge", { timeout: 120000 }, () => {
  let app;
  let resources;
  before(async () => {
    resources = fakeResources();
    app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources } });
    // A page without the chat interface, so nothing but this test answers tool requests.
    await app.driver.get(`${ORIGIN}/wsdebugger.html`);
    await app.driver.executeScript(
      `window.__chatEvents = [];
       for (const name of ["chat-stream-chunk", "chat-tool-request", "chat-tool-use", "chat-title-generated", "chat-error"])
         window.__TESSEL__.listen(name, (e) => window.__chatEvents.push({ name, payload: e.payload }));`,
    );
  });
  after(async () => {
    await app?.quit();
    rmSync(resources, { recursive: true, force: true });
  });

  const events = () => app.driver.executeScript("return window.__chatEvents");

  it("starts a session, forwards a tool request to the page and its result to the sidecar", async () => {
    const { driver } = app;
    const started = await invokeFromPage(driver, "start_chat_session", {
      documentPublicId: "doc-1",
      documentTitle: "Notes",
      message: "hello",
      model: "claude-opus",
    });
    assert.deepEqual(started, { ok: true, value: "session-1" });
    const greeting = await waitFor(async () => (await events()).find((e) => e.name === "chat-stream-chunk"), {
      message: "the greeting chunk",
    });
    assert.deepEqual(greeting.payload, { session_id: "session-1", chunk: "hello", done: true });

    const toolRequest = JSON.stringify({
      jsonrpc: "2.0",
      method: "tool_request",
      params: { session_id: "session-1", request_id: "tool-42", tool_name: "mcp__tessel-document__read_document" },
    });
    assert.deepEqual(await invokeFromPage(driver, "send_chat_message", { sessionId: "session-1", message: `!emit ${toolRequest}` }), { ok: true, value: null });
    const request = await waitFor(async () => (await events()).find((e) => e.name === "chat-tool-request"), {
      message: "chat-tool-request on the page",
    });
    assert.deepEqual(request.payload, {
      session_id: "session-1",
      request_id: "tool-42",
      tool_name: "mcp__tessel-document__read_document",
      tool_input: {},
    });

    const result = { success: true, content: "1: Notes" };
    assert.deepEqual(await invokeFromPage(driver, "submit_chat_tool_result", { sessionId: "session-1", requestId: "tool-42", result }), {
      ok: true,
      value: null,
    });
    const written = await waitFor(() => received(resources).find((r) => r.method === "tool_result"), {
      message: "tool_result at the sidecar",
    });
    assert.deepEqual(written.params, { session_id: "session-1", request_id: "tool-42", result });
    assert.match(written.id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("reports session errors as chat-error and unknown sessions with the exact text", async () => {
    const { driver } = app;
    await invokeFromPage(driver, "send_chat_message", { sessionId: "session-1", message: "!error quota reached" });
    const error = await waitFor(async () => (await events()).find((e) => e.name === "chat-error"), { message: "chat-error" });
    assert.deepEqual(error.payload, { session_id: "session-1", error: "quota reached" });

    assert.deepEqual(await invokeFromPage(driver, "stop_chat_session", { sessionId: "session-1" }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "stop_chat_session", { sessionId: "session-1" }), { ok: false, error: "Session session-1 not found" });
    assert.deepEqual(await invokeFromPage(driver, "send_chat_message", { sessionId: "session-1", message: "x" }), {
      ok: false,
      error: "Session session-1 not found",
    });
  });

  it("keeps the diagnostics log in the user's home folder", () => {
    const log = readFileSync(join(app.home, ".tessel-chat.log"), "utf8");
    assert.match(log, /^\[\d\d:\d\d:\d\d\.\d{3}\] \[chat\] START_SESSION CALLED$/m);
    assert.match(log, /\] \[chat-sidecar\] fake sidecar up, CLAUDE_CLI_PATH=.*\/claude-cli\/cli\.js$/m);
    assert.match(log, /\] \[chat\] Session session-1 stopped and removed$/m);
  });
});
