// The agent's document tools from the real app while no chat view is open: the
// interface's background executor answers the fake sidecar's tool requests.
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { spawnSync } from "node:child_process";
import { By } from "selenium-webdriver";
import { invokeFromPage, launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { emitLine, fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";

const DOC = "bgdoc23456789";

// A real key press on the X display (the driver has no key actions).
function pressKeys(app, keys) {
  const env = { ...process.env, DISPLAY: app.display };
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" });
  const win = found.stdout.trim().split("\n").filter(Boolean).pop();
  assert.ok(win, `no window found for the app: ${found.stderr}`);
  spawnSync("xdotool", ["windowfocus", "--sync", win], { env });
  const r = spawnSync("xdotool", ["key", "--clearmodifiers", keys], { env, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}
const AT = "2026-01-01T00:00:00.000Z";

// A local document record, as the dashboard keeps it.
const SEED = `
const [id, at, done] = arguments;
const req = indexedDB.open("tessel-local");
req.onerror = () => done("open failed: " + req.error);
req.onblocked = () => done("open blocked");
req.onsuccess = () => {
  const db = req.result;
  try {
    const tx = db.transaction("documents", "readwrite");
    tx.objectStore("documents").put({ publicID: id, title: "Background notes", emojiIcon: "📄", createdAt: at, updatedAt: at, editedAt: at });
    tx.oncomplete = () => { db.close(); done("ok"); };
    tx.onerror = () => done("write failed: " + tx.error);
  } catch (e) {
    db.close();
    done("failed: " + e + " (version " + db.version + ")");
  }
};`;

// The document's content as the persistence adapter keeps it: one Yjs update in
// the "updates" store of a database named after the document.
const Y = createRequire(join(repoRoot, "web/package.json"))("yjs");
function contentUpdate() {
  const doc = new Y.Doc();
  const title = new Y.XmlElement("title");
  title.insert(0, [new Y.XmlText("Background notes")]);
  const intro = new Y.XmlElement("paragraph");
  intro.insert(0, [new Y.XmlText("An introduction.")]);
  doc.getXmlFragment("prosemirror").insert(0, [title, intro]);
  return [...Y.encodeStateAsUpdate(doc)];
}

const SEED_CONTENT = `
const [id, bytes, done] = arguments;
const req = indexedDB.open(id, 1);
req.onupgradeneeded = () => {
  req.result.createObjectStore("updates", { autoIncrement: true });
  req.result.createObjectStore("custom");
};
req.onerror = () => done("open failed: " + req.error);
req.onsuccess = () => {
  const db = req.result;
  const tx = db.transaction("updates", "readwrite");
  tx.objectStore("updates").add(new Uint8Array(bytes));
  tx.oncomplete = () => { db.close(); done("ok"); };
  tx.onerror = () => done("write failed: " + tx.error);
};`;

const SEARCH = `
const [query, done] = arguments;
window.__searchLocalDocuments(query).then((hits) => done(hits.map((h) => h.documentId)), (e) => done("failed: " + e));`;

describe("agent tools on a document not on screen", { timeout: 150000 }, () => {
  let app;
  let resources;
  before(async () => {
    resources = fakeSidecarResources();
    app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources } });
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => app.driver.executeScript("return !!window.__backgroundChatSessions && !!window.__searchLocalDocuments"), {
      message: "the application frame",
    });
    // The dashboard opens (and creates) the local database; seed it only then.
    await waitFor(
      () =>
        app.driver.executeAsyncScript(`const done = arguments[0];
        indexedDB.databases().then((all) => done(all.some((d) => d.name === "tessel-local" && d.version > 1)), () => done(false));`),
      { message: "the local database", timeout: 20000 },
    );
  });
  after(async () => {
    await app?.quit();
    if (resources) rmSync(resources, { recursive: true, force: true });
  });

  it("edits headless, answers each request exactly once, stores the turn and refreshes the search index", async () => {
    const { driver } = app;
    assert.equal(await driver.executeAsyncScript(SEED, DOC, AT), "ok");
    assert.equal(await driver.executeAsyncScript(SEED_CONTENT, DOC, contentUpdate()), "ok");
    assert.deepEqual(await driver.executeAsyncScript(SEARCH, "watched"), []);

    const started = await invokeFromPage(driver, "start_chat_session", {
      documentPublicId: DOC,
      documentTitle: "Background notes",
      message: "hello",
      model: "m",
    });
    assert.deepEqual(started, { ok: true, value: "session-1" });
    await driver.executeScript(
      `window.__backgroundChatSessions.registerBackgroundSession({ sessionId: "session-1", documentPublicId: arguments[0],
        documentTitle: "Background notes", documentEmojiIcon: "📄", userPublicID: "u1", directory: null });`,
      DOC,
    );

    const request = (id, tool, input) =>
      invokeFromPage(driver, "send_chat_message", {
        sessionId: "session-1",
        message: emitLine("tool_request", { session_id: "session-1", request_id: id, tool_name: tool, tool_input: input }),
      });
    await request("tool-1", "mcp__tessel-document__insert_line", { markup: "Written while nobody watched", format: "md", line: 1 });
    const results = () => receivedBySidecar(resources).filter((r) => r.method === "tool_result");
    await waitFor(() => results().length === 1, { message: "the insert's result", timeout: 20000 });
    await request("tool-2", "mcp__tessel-document__read_document", {});
    await waitFor(() => results().length === 2, { message: "the read's result", timeout: 20000 });
    await invokeFromPage(driver, "send_chat_message", {
      sessionId: "session-1",
      message: emitLine("stream_chunk", { session_id: "session-1", chunk: "", done: true }),
    });
    await new Promise((r) => setTimeout(r, 1500));

    const [insert, read] = results();
    assert.equal(results().length, 2);
    assert.deepEqual(insert.params, { session_id: "session-1", request_id: "tool-1", result: { success: true } });
    assert.equal(read.params.request_id, "tool-2");
    assert.equal(read.params.result.success, true);
    assert.equal(read.params.result.publicId, DOC);
    assert.equal(read.params.result.content, "0 | # Background notes\n1 | Written while nobody watched\n2 | An introduction.");

    const stored = JSON.parse(await driver.executeScript(`return localStorage.getItem("tessel-chat-messages:session-1")`));
    assert.deepEqual(
      stored.map((m) => m.id),
      ["tool-1", "tool-2"],
    );

    // The record's edit time moved and the local index found the new text.
    const hits = await waitFor(
      async () => {
        const found = await driver.executeAsyncScript(SEARCH, "watched");
        return Array.isArray(found) && found.length > 0 && found;
      },
      { message: "the edited text in the local search index", timeout: 20000 },
    );
    assert.deepEqual(hits, [DOC]);
  });

  it("edits through the editor when the document is open, so the user can undo it", async () => {
    const { driver } = app;
    await driver.get(`app://localhost/doc/${DOC}`);
    const editor = await waitFor(
      async () => {
        const [el] = await driver.findElements(By.css(".ProseMirror"));
        return el && (await el.getText()).includes("An introduction.") && el;
      },
      { message: "the open editor", timeout: 30000 },
    );

    const started = await invokeFromPage(driver, "start_chat_session", {
      documentPublicId: DOC,
      documentTitle: "Background notes",
      message: "hello",
      model: "m",
    });
    assert.equal(started.ok, true);
    const sessionId = started.value;
    await driver.executeScript(
      `window.__backgroundChatSessions.registerBackgroundSession({ sessionId: arguments[0], documentPublicId: arguments[1],
        documentTitle: "Background notes", documentEmojiIcon: "📄", userPublicID: "u1", directory: null });`,
      sessionId,
      DOC,
    );
    const before = receivedBySidecar(resources).filter((r) => r.method === "tool_result").length;
    await invokeFromPage(driver, "send_chat_message", {
      sessionId,
      message: emitLine("tool_request", {
        session_id: sessionId,
        request_id: "tool-view",
        tool_name: "mcp__tessel-document__insert_line",
        tool_input: { markup: "Added while the page was open", format: "md", line: -1 },
      }),
    });
    await waitFor(async () => (await editor.getText()).includes("Added while the page was open"), { message: "the edit in the editor", timeout: 20000 });
    await new Promise((r) => setTimeout(r, 1000));
    // The emoji goes through the page: its header shows it once the service took it.
    await invokeFromPage(driver, "send_chat_message", {
      sessionId,
      message: emitLine("tool_request", {
        session_id: sessionId,
        request_id: "tool-emoji",
        tool_name: "mcp__tessel-document__change_emoji",
        tool_input: { emoji: "🚀" },
      }),
    });
    await waitFor(
      async () => {
        const [button] = await driver.findElements(By.css('[aria-label="Change document emoji"]'));
        return button && (await button.getText()).includes("🚀");
      },
      { message: "the new emoji in the page header", timeout: 20000 },
    );
    await new Promise((r) => setTimeout(r, 1000));
    const answers = receivedBySidecar(resources)
      .filter((r) => r.method === "tool_result")
      .slice(before);
    assert.deepEqual(
      answers.map((r) => r.params),
      [
        { session_id: sessionId, request_id: "tool-view", result: { success: true } },
        { session_id: sessionId, request_id: "tool-emoji", result: { success: true } },
      ],
    );

    // An edit made through the editor is in its undo history; one written behind it would not be.
    await driver.executeScript("arguments[0].focus()", editor);
    pressKeys(app, "ctrl+z");
    await waitFor(async () => !(await editor.getText()).includes("Added while the page was open"), { message: "the undone edit", timeout: 10000 });
    assert.match(await editor.getText(), /An introduction\./);
  });
});
