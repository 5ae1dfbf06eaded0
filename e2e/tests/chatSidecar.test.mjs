// The agent bridge end to end: the real shell starts the real sidecar bundle, whose Claude Code is the fake
// CLI; a document tool call of the agent reaches the page as "chat-tool-request" and the page's answer goes back.
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { fakeResources } from "../../sidecar/test/fake-cli/fakeResources.mjs";
import { invokeFromPage, launchApp, waitFor } from "../lib/app.mjs";

const EVENTS = ["chat-stream-chunk", "chat-tool-request", "chat-tool-use", "chat-title-generated", "chat-error"];

test("start_chat_session starts the sidecar; a document tool request reaches the page and its result goes back", { timeout: 90_000 }, async () => {
  const dir = mkdtempSync(join(tmpdir(), "chat-e2e-"));
  const resources = join(dir, "resources");
  fakeResources(resources);
  const scenario = join(dir, "scenario.json");
  writeFileSync(
    scenario,
    JSON.stringify({
      turns: [{ steps: [{ text: "Reading." }, { tool: "mcp__tessel-document__read_document", input: { format: "txt" } }, { text: "Done: {{tool}}" }] }],
      title: "Plan review",
    }),
  );
  const app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources, FAKE_CLI_SCRIPT: scenario } });
  try {
    const { driver } = app;
    // A page without the chat interface, so nothing but this test answers tool requests.
    await driver.get("app://localhost/wsdebugger.html");
    const events = () => driver.executeScript("return window.__chatEvents");
    await driver.executeScript(
      `window.__chatEvents = [];
       for (const name of arguments[0]) window.__TESSEL__.listen(name, (e) => window.__chatEvents.push({ name, payload: e.payload }));`,
      EVENTS,
    );
    const start = await invokeFromPage(driver, "start_chat_session", {
      documentPublicId: "doc1",
      documentTitle: "Plan",
      message: "read it",
      model: "claude-sonnet-4-5-20250929",
      userProvidedDirectory: null,
      sessionId: null,
      attachments: null,
      permissionMode: "write",
    });
    assert.equal(start.ok, true, JSON.stringify(start));
    const sessionId = start.value;

    const request = await waitFor(async () => (await events()).find((e) => e.name === "chat-tool-request"), { timeout: 20000, message: "chat-tool-request" });
    assert.equal(request.payload.session_id, sessionId);
    assert.equal(request.payload.tool_name, "mcp__tessel-document__read_document");
    assert.deepEqual(request.payload.tool_input, { format: "txt" });

    const result = { success: true, title: "Plan", publicId: "doc1", emojiIcon: "", content: "0 | # Plan" };
    const submitted = await invokeFromPage(driver, "submit_chat_tool_result", { sessionId, requestId: request.payload.request_id, result });
    assert.deepEqual(submitted, { ok: true, value: null });

    await waitFor(async () => (await events()).some((e) => e.name === "chat-title-generated"), { timeout: 20000, message: "chat-title-generated" });
    const all = await events();
    const text = all
      .filter((e) => e.name === "chat-stream-chunk")
      .map((e) => e.payload.chunk)
      .join("");
    assert.equal(text, `Reading.Done: ${JSON.stringify(result)}`);
    assert.ok(all.some((e) => e.name === "chat-stream-chunk" && e.payload.done));
    assert.deepEqual(all.find((e) => e.name === "chat-title-generated").payload, { session_id: sessionId, title: "Plan review" });
    assert.equal(all.filter((e) => e.name === "chat-error").length, 0);
  } finally {
    await app.quit();
  }
});
