// A writer who uses only the keyboard, in the real app (local space): create,
// write, format, comment, open the chat panel (the focus lands in its composer), send
// messages, accept the agent's edit, step through the recent-files menu, export, delete.
// The agent is the shell's scriptable fake sidecar. Every stop checks that the focused
// control shows a focus ring.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { fakeSidecarResources, receivedBySidecar } from "../lib/fakeSidecar.mjs";
import { focusWindow, js, keys, path, type, xdotool } from "../support/ui.mjs";

// The agent's scripted turn: it appends a line to the document, then ends its reply.
const agentEdit = JSON.stringify({
  jsonrpc: "2.0",
  method: "tool_request",
  params: {
    session_id: "session-1",
    request_id: "k1",
    tool_name: "mcp__tessel-document__insert_line",
    tool_input: { line: 2, markup: "Agent line.", format: "md" },
  },
});
const agentDone = JSON.stringify({ jsonrpc: "2.0", method: "stream_chunk", params: { session_id: "session-1", chunk: "Added a line.", done: true } });

const focused = (app) =>
  js(
    app,
    `const e = document.activeElement; if (!e || e === document.body) return null;
    const s = getComputedStyle(e);
    return { label: e.getAttribute("aria-label") || e.getAttribute("title") || e.textContent.trim().slice(0, 40), ring: s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0 || s.boxShadow !== "none" };`,
  );

/** Presses `key` until the focus is on the control named `label` (at most `limit` presses); asserts it shows a ring. */
async function tabTo(app, label, key = "Tab", limit = 40) {
  // The page draws focus only while its window is active (not while a native dialog is).
  focusWindow(app);
  await new Promise((r) => setTimeout(r, 100));
  for (let i = 0; i < limit; i++) {
    const f = await focused(app);
    if (f?.label === label) {
      assert.ok(f.ring, `the focus on "${label}" is visible`);
      return;
    }
    // Tab indents inside the text: Escape leaves it, and the next Tab steps over it.
    const inText = await js(app, "return !!document.activeElement?.closest('.tessel-editor')");
    keys(app, inText ? "Escape" : key);
    await new Promise((r) => setTimeout(r, 60));
  }
  assert.fail(`"${label}" not reached with ${key}; focus on ${JSON.stringify(await focused(app))}`);
}

describe("keyboard-only journey", { timeout: 175000 }, () => {
  let app;
  let resources;
  before(async () => {
    // A home with a Downloads folder, as a desktop session has: the save dialog opens there.
    const home = mkdtempSync(join(tmpdir(), "tessel-keys-"));
    mkdirSync(join(home, "Downloads"));
    resources = fakeSidecarResources({});
    app = await launchApp({ home, env: { TESSEL_OPENER: "/bin/false", TESSEL_RESOURCES_DIR: resources } });
  });
  after(async () => {
    await app?.quit();
    if (resources) rmSync(resources, { recursive: true, force: true });
  });

  it("creates, writes, formats, comments, chats, accepts the agent's change, exports and deletes without a pointer", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.new-button-full')"), {
      message: "home",
      timeout: 20000,
    });
    const inTitle = "const v = window.editorView; return !!v && v.hasFocus() && v.state.selection.$from.parent.type.name === 'title'";

    // A first document, so that the recent-files menu has two entries later.
    keys(app, "ctrl+equal");
    await waitFor(() => js(app, inTitle), { message: "the caret in the first title", timeout: 20000 });
    type(app, "Notes");
    await waitFor(() => js(app, "return document.querySelector('.tessel-editor h1')?.textContent === 'Notes'"), { message: "the first title" });
    const firstPath = await path(app);

    // Create: the caret lands in the new document's title.
    keys(app, "ctrl+equal");
    await waitFor(async () => (await path(app)) !== firstPath, { message: "the second document", timeout: 20000 });
    await waitFor(() => js(app, inTitle), {
      message: "the caret in the new title",
      timeout: 20000,
    });

    // Write and format.
    type(app, "Keyboard plan");
    keys(app, "Return");
    type(app, "Ship ");
    keys(app, "ctrl+b");
    type(app, "bold");
    keys(app, "ctrl+b");
    type(app, " text");
    await waitFor(() => js(app, "return document.querySelector('.tessel-editor p')?.textContent === 'Ship bold text'"), {
      message: "the typed line",
      timeout: 20000,
    });
    assert.equal(await js(app, "return document.querySelector('.tessel-editor p strong')?.textContent"), "bold");

    // Comment on the line: Shift+Home selects it, Ctrl+Alt+M opens the comment, Ctrl+Enter posts.
    keys(app, "shift+Home");
    keys(app, "ctrl+alt+m");
    await waitFor(() => js(app, "return !!document.activeElement?.closest('[aria-label=\"Parent Comment\"]')"), { message: "the focus in the new comment" });
    type(app, "Why bold?");
    await waitFor(() => js(app, "return document.querySelector('[aria-label=\"Parent Comment\"] .ProseMirror')?.textContent === 'Why bold?'"), {
      message: "the comment text",
    });
    keys(app, "ctrl+Return");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Edit Comment\"]')"), { message: "the posted comment" });

    // Out of the text and back to the header: the chat panel opens with the focus in its composer.
    keys(app, "Escape");
    await tabTo(app, "Open chat panel", "shift+Tab");
    keys(app, "Return");
    await waitFor(() => js(app, "return document.activeElement?.classList.contains('chat-input-field')"), { message: "the focus in the chat composer" });
    // The composer draws its ring on the box around the field.
    assert.notEqual(await js(app, "return getComputedStyle(document.activeElement.closest('.chat-input')).boxShadow"), "none", "the composer shows its focus");
    assert.equal(await js(app, "return document.activeElement.getAttribute('aria-label')"), "Message");

    // Send with Enter: the first message starts the conversation (the fake greets).
    type(app, "Hello");
    await waitFor(() => js(app, "return document.activeElement?.value === 'Hello'"), { message: "text in the composer" });
    keys(app, "Return");
    await waitFor(() => receivedBySidecar(resources).some((r) => /send_message|init_session/.test(r.method) && JSON.stringify(r.params).includes("Hello")), {
      message: "the message sent",
      timeout: 20000,
    });
    await waitFor(
      () => js(app, "const f = document.querySelector('.chat-input-field'); return !!f && !f.disabled && !!document.querySelector('button[title=\"Send\"]')"),
      { message: "the reply's end", timeout: 20000 },
    );

    // The agent's turn, typed as the fake's script: two lines (Shift+Enter), then Enter.
    await js(app, "document.querySelector('.chat-input-field').focus()");
    type(app, `!emit ${agentEdit}`);
    keys(app, "shift+Return");
    type(app, agentDone);
    await waitFor(() => js(app, "return document.activeElement?.value?.endsWith(arguments[0])", agentDone), {
      message: "the script in the composer",
      timeout: 20000,
    });
    keys(app, "Return");
    await waitFor(() => receivedBySidecar(resources).some((r) => r.method === "tool_result" && r.params.request_id === "k1"), {
      message: "the agent's edit done",
      timeout: 20000,
    });
    await waitFor(() => js(app, "return [...document.querySelectorAll('.tessel-editor p')].some((p) => p.textContent === 'Agent line.')"), {
      message: "the agent's line",
    });

    // Accept it from the chat: back from the composer to the change's Accept button.
    await waitFor(() => js(app, "return !!document.querySelector('.chat-row-tool .review-row button')"), { message: "the change's buttons" });
    await js(app, "document.querySelector('.chat-input-field').focus()");
    await tabTo(app, "Accept", "shift+Tab");
    keys(app, "Return");
    await waitFor(() => js(app, "return document.querySelector('.chat-row-tool .review-row-status')?.textContent === 'Accepted'"), {
      message: "the change accepted",
    });

    // The recent-files menu: opened from the keyboard on its first entry, the arrows move.
    await tabTo(app, "Open recent files list", "shift+Tab", 80);
    keys(app, "Return");
    await waitFor(() => js(app, "return document.activeElement?.classList.contains('recent-item')"), { message: "the first recent file focused" });
    const first = (await focused(app)).label;
    assert.ok((await focused(app)).ring, "the recent entry shows its focus");
    keys(app, "Down");
    await waitFor(async () => (await focused(app))?.label !== first, { message: "the next recent file" });
    // Each entry reads as its emoji, then its title.
    assert.deepEqual([first, (await focused(app)).label].map((l) => l.replace(/^[^A-Za-z]+/, "")).sort(), ["Keyboard plan", "Notes"]);
    keys(app, "Up");
    await waitFor(async () => (await focused(app))?.label === first, { message: "back to the first" });
    keys(app, "Escape");
    await waitFor(async () => (await focused(app))?.label === "Open recent files list", { message: "the focus back on the clock button" });

    // Export from the document menu: arrows in the menu, the dialog's buttons by Tab.
    await tabTo(app, "Document menu", "shift+Tab", 60);
    keys(app, "Return");
    await waitFor(() => js(app, "return document.activeElement?.getAttribute('role') === 'menuitem'"), { message: "the menu's first item focused" });
    for (let i = 0; i < 6 && (await focused(app))?.label !== "Download as Markdown"; i++) keys(app, "Down");
    assert.equal((await focused(app))?.label, "Download as Markdown");
    keys(app, "Return");
    await waitFor(() => js(app, "return !!document.querySelector('.export-dialog')"), { message: "the export dialog" });
    await tabTo(app, "Export");
    keys(app, "Return");
    const dialog = await waitFor(() => xdotool(app, "search", "--onlyvisible", "--name", "Save document").split("\n").filter(Boolean).at(-1), {
      message: "the save dialog",
      timeout: 15000,
    });
    await new Promise((r) => setTimeout(r, 800));
    xdotool(app, "windowfocus", "--sync", dialog);
    xdotool(app, "key", "--clearmodifiers", "Return");
    const file = join(app.home, "Downloads", "Keyboard_plan.md");
    await waitFor(() => existsSync(file), { message: file, timeout: 10000 }).catch(async (e) => {
      const dir = join(app.home, "Downloads");
      const seen = existsSync(dir) ? readdirSync(dir) : "no Downloads folder";
      throw new Error(`${e.message}; Downloads: ${seen}; page: ${JSON.stringify(await focused(app))}`);
    });
    assert.equal(readFileSync(file, "utf8").trimEnd(), "# Keyboard plan\n\nShip **bold** text\n\nAgent line.");
    await waitFor(() => js(app, "return /no comments/.test(document.querySelector('.export-dialog [role=status]')?.textContent ?? '')"), {
      message: "what the export wrote",
    });
    await tabTo(app, "Close");
    keys(app, "Return");

    // Delete: the menu again, its dialog's Delete by Tab.
    await tabTo(app, "Document menu", "shift+Tab", 60);
    keys(app, "Return");
    await waitFor(() => js(app, "return document.activeElement?.getAttribute('role') === 'menuitem'"), { message: "the menu again" });
    for (let i = 0; i < 6 && (await focused(app))?.label !== "Delete"; i++) keys(app, "Down");
    keys(app, "Return");
    await waitFor(() => js(app, "return [...document.querySelectorAll('.dialog-title')].some((t) => t.textContent === 'Delete document')"), {
      message: "the delete dialog",
    });
    await tabTo(app, "Delete");
    keys(app, "Return");
    await waitFor(async () => (await path(app)) === "/", { message: "home after deleting", timeout: 15000 });
  });
});
