// Reviewing the agent's work in the real app: review mode on, a turn of three
// edits from the shell's scriptable fake sidecar, one accepted and one rejected
// from the editor, then the document restored to before the turn from the chat.
// With REVIEW_SHOTS=<folder> it also keeps screenshots of the screens.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";
import { keys, sendChatMessage, type } from "../support/ui.mjs";

const ORIGIN = "app://localhost";
const shots = process.env.REVIEW_SHOTS;
const line = (method, params) => JSON.stringify({ jsonrpc: "2.0", method, params });
const chunk = (session, text, done = false) => line("stream_chunk", { session_id: session, chunk: text, done });
const tool = (id, name, input) =>
  line("tool_request", { session_id: "session-1", request_id: id, tool_name: `mcp__tessel-document__${name}`, tool_input: input });

describe("review of an agent turn", { timeout: 170000 }, () => {
  let app;
  let resources;
  before(async () => {
    resources = fakeSidecarResources({});
    app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources }, compositing: !!shots });
  });
  after(async () => {
    await app?.quit();
    rmSync(resources, { recursive: true, force: true });
  });

  it("accepts one change, rejects one, tells the agent, and restores to before the turn", async () => {
    const { driver } = app;
    const js = (body, ...args) => driver.executeScript(body, ...args);
    const text = (selector) => js(`return Array.from(document.querySelectorAll(arguments[0])).map((e) => e.textContent)`, selector);
    const click = (selector) => js(`const el = document.querySelector(arguments[0]); if (!el) return false; el.click(); return true;`, selector);
    const until = (fn, message, timeout = 15000) => waitFor(fn, { message, timeout });
    // The document's blocks as text, without the review's controls and removed text.
    const editorText = () =>
      js(`const copy = document.querySelector(".ProseMirror").cloneNode(true);
          copy.querySelectorAll(".review-change").forEach((e) => e.remove());
          return Array.from(copy.querySelectorAll(":scope > :not(.tessel-block-group), :scope > .tessel-block-group > .tessel-block-group-body > *")).map((e) => e.textContent.trim()).filter(Boolean)`);
    const shot = async (name) => {
      if (!shots) return;
      // Let the page paint the step before taking it.
      await new Promise((r) => setTimeout(r, 800));
      writeFileSync(join(shots, `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
    };
    const send = (message) => sendChatMessage(app, message);

    // A local document with three paragraphs, typed by the user.
    await driver.get(`${ORIGIN}/`);
    await until(() => click('button[aria-label="Create new document"]'), "the new-document button");
    await until(async () => (await driver.getCurrentUrl()).includes("/doc/"), "the document page");
    await until(() => js(`return !!document.querySelector(".ProseMirror")`), "the editor");
    await js(`document.querySelector(".ProseMirror").focus()`);
    for (const [i, words] of ["Trip plan", "We leave on Monday.", "Pack light.", "Book the hotel."].entries()) {
      if (i > 0) keys(app, "Return");
      type(app, words);
    }
    await until(async () => (await editorText()).join("|") === "Trip plan|We leave on Monday.|Pack light.|Book the hotel.", "the typed document");

    // First message: the session starts; the turn's checkpoint is taken.
    await until(() => click('button[title="Open chat panel"]'), "the chat toggle");
    await send("Hello agent");
    await until(() => js(`return !!document.querySelector('button[title="Send"]')`), "the first reply's end");

    // Second turn: three edits.
    const turn = [
      chunk("session-1", "Three edits."),
      tool("e1", "replace_line", { line: 1, markup: "We leave on Tuesday.", format: "md" }),
      tool("e2", "insert_line", { line: 3, markup: "Bring a rain coat.", format: "md" }),
      tool("e3", "delete_line", { line: 4 }),
      chunk("session-1", "", true),
    ].join("\n");
    await send(`!emit ${turn}`);
    await until(
      () => ["e1", "e2", "e3"].every((id) => receivedBySidecar(resources).some((r) => r.method === "tool_result" && r.params.request_id === id)),
      "three tool results",
    );
    await until(
      async () => (await editorText()).join("|") === "Trip plan|We leave on Tuesday.|Pack light.|Bring a rain coat.",
      "the three edits in the editor",
    );

    // Review mode on: the changes are marked, the removed text struck through.
    await until(() => click(".review-bar-switch input"), "the review switch");
    await until(async () => (await text(".ProseMirror .review-inserted")).length === 2, "two marked blocks");
    assert.deepEqual(await text(".ProseMirror .review-inserted"), ["We leave on Tuesday.", "Bring a rain coat."]);
    assert.deepEqual(
      (await text(".ProseMirror .review-removed")).map((t) => t.trim()),
      ["We leave on Monday.", "Book the hotel."],
    );
    assert.equal(await js(`return document.querySelectorAll(".chat-row-tool .review-row").length`), 3);
    await shot("review-pending");

    // Accept the insert from the editor, reject the replacement.
    await js(`document.querySelectorAll(".ProseMirror .review-controls")[1].querySelector(".review-accept").click()`);
    await until(async () => (await text(".ProseMirror .review-inserted")).length === 1, "the accepted change unmarked");
    await js(`document.querySelector(".ProseMirror .review-controls .review-reject").click()`);
    await until(async () => (await editorText())[1] === "We leave on Monday.", "the rejected change undone");
    assert.deepEqual(await editorText(), ["Trip plan", "We leave on Monday.", "Pack light.", "Bring a rain coat."]);
    await until(async () => (await text(".chat-row-tool .review-row-status")).sort().join(",") === "Accepted,Rejected", "the decisions on the tool rows");
    await shot("review-decided");

    // The next message tells the agent what was rejected.
    await send("Thanks");
    // The scripted turn itself was a message naming "We leave on Tuesday.", so wait for the
    // message that ends with the user's words, not for any message naming the change.
    const told = await until(
      () => receivedBySidecar(resources).find((r) => r.method === "send_message" && String(r.params.message).endsWith("Thanks"))?.params.message,
      "the next message",
    );
    assert.ok(told.includes('"We leave on Tuesday." was changed back to "We leave on Monday."'));
    // The fake answers plain words with silence: stop waiting for a reply.
    await until(() => click('button[title="Cancel"]'), "the cancel button");
    await until(() => js(`return !!document.querySelector('button[title="Send"]')`), "the composer back");

    // Restore to before the turn of three edits (the second user message).
    await until(async () => (await js(`return document.querySelectorAll(".review-restore-link").length`)) >= 2, "the restore links");
    await js(`document.querySelectorAll(".review-restore-link")[1].click()`);
    await until(() => click(".review-restore .review-bar-button.danger"), "the restore confirmation");
    await until(async () => (await editorText()).join("|") === "Trip plan|We leave on Monday.|Pack light.|Book the hotel.", "the document before the turn");
    assert.equal(await js(`return document.querySelectorAll(".ProseMirror .review-inserted, .ProseMirror .review-removed").length`), 0);
    await shot("review-restored");
  });
});
