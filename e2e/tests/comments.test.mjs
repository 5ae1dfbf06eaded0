// Two instances of the real app, signed in as two users of the cloud
// service, comment on one shared cloud document.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, waitFor } from "../lib/app.mjs";
import { emitLine, fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";
import { launchAppOn, startCloudService } from "../lib/cloudService.mjs";
// Set to a folder to keep screenshots of the journey (needs WebKit's compositing).
const SHOTS = process.env.COMMENTS_SHOTS;

const signIn = (service, user) => service.signIn(user);

async function api(service, token, method, path, body) {
  const res = await fetch(`${service.url}${path}`, {
    method,
    headers: { "Authorization": `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(res.ok, `${method} ${path}: ${res.status}`);
  return res.json();
}

async function signInApp(app, token) {
  const { driver } = app;
  await driver.get("app://localhost/index.html");
  const state = () => driver.executeScript("return document.documentElement.dataset.authState || ''");
  await waitFor(async () => (await state()) === "stub", { message: "the stub user" });
  // The cloud space, as after the user's switch to it.
  await driver.executeScript('localStorage.setItem("tessel-current-space", "cloud")');
  await driver.executeScript('window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', token);
  await waitFor(async () => (await state()) === "signed-in", { timeout: 15000, message: "the signed-in state" });
}

async function openDocument(app, id) {
  await app.driver.get(`app://localhost/doc/${id}`);
  await waitFor(() => app.driver.executeScript("return !!document.querySelector('.tessel-editor[contenteditable=true]')"), {
    timeout: 20000,
    message: "the editor",
  });
}

/**
 * Gives the app's window the keyboard. Done before the page moves its focus:
 * a window gaining focus puts WebKit's focus back where it was when it lost it.
 */
function focusWindow(app) {
  const env = { ...process.env, DISPLAY: app.display };
  const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" })
    .trim()
    .split("\n");
  execFileSync("xdotool", ["windowfocus", "--sync", ids[ids.length - 1]], { env });
}

/** Real key presses into the app's window (WebDriver input does not work in this WebKit). */
function keys(app, ...args) {
  focusWindow(app);
  execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: app.display } });
}

async function typeInto(app, selector, text) {
  focusWindow(app);
  await app.driver.executeScript("document.querySelector(arguments[0]).focus()", selector);
  execFileSync("xdotool", ["type", "--delay", "15", text], { env: { ...process.env, DISPLAY: app.display } });
  // The window takes the key events in its own time.
  await waitFor(() => app.driver.executeScript("return document.querySelector(arguments[0])?.textContent === arguments[1]", selector, text), {
    message: `"${text}" typed`,
  });
}

const q = (app, script, ...args) => app.driver.executeScript(script, ...args);
const click = (app, selector) => q(app, "document.querySelector(arguments[0]).click()", selector);
const panelText = (app) => q(app, "return document.querySelector('.comment-panel')?.innerText ?? ''");
const labels = (app, root) =>
  q(app, `return [...document.querySelectorAll(arguments[0] + ' button[aria-label]')].map((b) => b.getAttribute('aria-label'))`, root);

async function shot(app, name) {
  if (!SHOTS) return;
  writeFileSync(join(SHOTS, `${name}.png`), await app.driver.takeScreenshot(), "base64");
}

describe("comments between two users", { timeout: 175000 }, () => {
  let service;
  let a;
  let b;
  let alice;
  let bob;
  let docId;
  let resources;

  before(async () => {
    service = await startCloudService();
    alice = await signIn(service, "alice");
    bob = await signIn(service, "bob");
    docId = (await api(service, alice.token, "POST", "/document")).publicID;
    await api(service, alice.token, "POST", `/document/${docId}/user-document-access`, { emails: [bob.email], accessType: "edit" });
    const env = SHOTS ? { WEBKIT_DISABLE_COMPOSITING_MODE: "0" } : {};
    // Alice's app talks to a fake agent.
    resources = fakeSidecarResources();
    [a, b] = await Promise.all([launchAppOn(service, { env: { ...env, TESSEL_RESOURCES_DIR: resources } }), launchAppOn(service, { env })]);
    await Promise.all([signInApp(a, alice.token), signInApp(b, bob.token)]);
  });
  after(async () => {
    await a?.quit();
    await b?.quit();
    await service?.stop();
    if (resources) rmSync(resources, { recursive: true, force: true });
  });

  it("a thread and its replies reach both users; only authors may edit or delete", async () => {
    await openDocument(a, docId);
    await q(
      a,
      `const v = window.editorView; v.dispatch(v.state.tr.insertText("Quarterly plan", 1).insertText("We ship the importer in March.", v.state.doc.child(0).nodeSize + 15));`,
    );
    await openDocument(b, docId);
    await waitFor(async () => (await q(b, "return document.querySelector('.tessel-editor').innerText")).includes("importer"), { message: "the text in B" });

    // Alice selects "importer", adds a comment from the selection toolbar and posts it.
    await q(
      a,
      `const v = window.editorView; let at = -1;
      v.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("importer")) at = p + n.text.indexOf("importer"); });
      v.focus();
      v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.create(v.state.doc, at, at + 8)));`,
    );
    await waitFor(() => q(a, "const b = document.querySelector('[aria-label=\"Add comment to selection\"]'); if (b) b.click(); return !!b;"), {
      message: "the toolbar's comment button",
    });
    await waitFor(() => q(a, "return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable')"), {
      message: "the new comment's editor",
    });
    // The new comment's editor has the keyboard: typing goes into it, not over the selected text.
    await waitFor(() => q(a, "return document.activeElement?.closest('[aria-label=\"Parent Comment\"]') !== null"), {
      message: "the focus in the new comment",
    });
    assert.deepEqual(await labels(a, "[aria-label='Parent Comment']"), ["Post Comment", "Cancel Post Comment"]);
    await typeInto(a, "[aria-label='Parent Comment'] .ProseMirror", "Can we make March?");
    await shot(a, "1-new-comment");
    await click(a, "[aria-label='Post Comment']");
    await waitFor(async () => (await panelText(a)).includes("Alice Tester (You)"), { message: "Alice's own name with (You)" });
    assert.deepEqual(await labels(a, "[aria-label='Parent Comment']"), ["Edit Comment", "Delete Comment"]);

    // Bob sees it collapsed, opens it: no edit or delete for him; he replies.
    await waitFor(async () => (await panelText(b)).includes("Can we make March?"), { timeout: 15000, message: "the comment in B" });
    const collapsed = await q(b, "return document.querySelector('.comment-thread.is-collapsed').getAttribute('aria-label')");
    assert.equal(collapsed, "Expand comment thread. No replies");
    await click(b, ".comment-thread.is-collapsed");
    await waitFor(async () => (await panelText(b)).includes("Alice Tester"), { message: "the author's name in B" });
    assert.ok(!(await panelText(b)).includes("(You)"));
    assert.deepEqual(await labels(b, "[aria-label='Parent Comment']"), []);
    await typeInto(b, "[aria-label='Reply editor'] .ProseMirror", "Only if QA starts Monday.");
    await waitFor(() => q(b, "return !!document.querySelector('[aria-label=\"Post Reply Comment\"]')"), { message: "the reply buttons" });
    await click(b, "[aria-label='Post Reply Comment']");
    await waitFor(async () => (await panelText(b)).includes("Bob Tester (You)"), { message: "Bob's reply in B" });
    assert.deepEqual(await labels(b, "[aria-label='Child Comment 1']"), ["Edit Comment", "Delete Comment"]);

    // Alice sees Bob's reply without his actions; two more replies follow.
    await waitFor(async () => (await panelText(a)).includes("Only if QA starts Monday."), { timeout: 15000, message: "Bob's reply in A" });
    assert.deepEqual(await labels(a, "[aria-label='Child Comment 1']"), []);
    await typeInto(a, "[aria-label='Reply editor'] .ProseMirror", "QA is booked.");
    await click(a, "[aria-label='Post Reply Comment']");
    await typeInto(a, "[aria-label='Reply editor'] .ProseMirror", "Shipping March 28.");
    keys(a, "key", "--clearmodifiers", "ctrl+Return");
    await waitFor(() => q(a, "return document.querySelectorAll('[aria-label^=\"Child Comment\"]').length === 3"), { message: "three replies in A" });
    await shot(a, "2-active-thread");

    // In B the thread, collapsed by a press outside it, shows the last reply and the count of the others.
    await q(b, "document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))");
    await waitFor(async () => (await panelText(b)).includes("+2 more replies"), { timeout: 15000, message: "the collapsed thread in B" });
    assert.ok((await panelText(b)).includes("Shipping March 28."));
    assert.equal(await q(b, "return document.querySelector('.comment-thread.is-collapsed').getAttribute('aria-label')"), "Expand comment thread. 3 replies");
    assert.equal(await q(b, "return document.querySelector('.comment-more-replies').title"), "2 additional replies");
    await shot(b, "3-collapsed-thread");

    // Alice deletes her thread: mark and thread go for both.
    await click(a, "[aria-label='Parent Comment'] [aria-label='Delete Comment']");
    await waitFor(() => q(b, "return !document.querySelector('.comment-mark') && !document.querySelector('.comment-panel')"), {
      timeout: 15000,
      message: "the thread gone in B",
    });
  });

  it("a comment the agent adds appears in both users' panels", async () => {
    const started = await invokeFromPage(a.driver, "start_chat_session", {
      documentPublicId: docId,
      documentTitle: "Quarterly plan",
      message: "review",
      model: "m",
    });
    assert.equal(started.ok, true);
    const sessionId = started.value;
    await q(
      a,
      `window.__backgroundChatSessions.registerBackgroundSession({ sessionId: arguments[0], documentPublicId: arguments[1],
        documentTitle: "Quarterly plan", documentEmojiIcon: "", userPublicID: arguments[2], directory: null });`,
      sessionId,
      docId,
      alice.publicID,
    );
    await invokeFromPage(a.driver, "send_chat_message", {
      sessionId,
      message: emitLine("tool_request", {
        session_id: sessionId,
        request_id: "comment-1",
        tool_name: "mcp__tessel-document__add_comment",
        tool_input: { anchorAndHead: { textWithMarker: "in [March]." }, content: "Consider **April** as a fallback." },
      }),
    });
    const result = await waitFor(() => receivedBySidecar(resources).find((r) => r.method === "tool_result" && r.params.request_id === "comment-1"), {
      timeout: 20000,
      message: "the tool's result",
    });
    assert.equal(result.params.result.success, true, JSON.stringify(result.params.result));
    for (const app of [a, b]) {
      await waitFor(async () => (await panelText(app)).includes("Consider April as a fallback."), {
        timeout: 15000,
        message: "the agent's comment in the panel",
      });
    }
    assert.equal(await q(b, "return document.querySelector('.comment-mark').textContent"), "March");
    await shot(b, "4-agent-comment");
  });
});
