// A writer who uses only the keyboard, in the real app (local space): create,
// write, format, comment, reach the chat panel and type there, export, delete.
// Every stop checks that the focused control shows a focus ring.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { focusWindow, js, keys, path, type, xdotool } from "../support/ui.mjs";

const focused = (app) =>
  js(app, `const e = document.activeElement; if (!e || e === document.body) return null;
    const s = getComputedStyle(e);
    return { label: e.getAttribute("aria-label") || e.getAttribute("title") || e.textContent.trim().slice(0, 40), ring: s.outlineStyle !== "none" && parseFloat(s.outlineWidth) > 0 || s.boxShadow !== "none" };`);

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
  before(async () => {
    // A home with a Downloads folder, as a desktop session has: the save dialog opens there.
    const home = mkdtempSync(join(tmpdir(), "tessel-keys-"));
    mkdirSync(join(home, "Downloads"));
    app = await launchApp({ home, env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
  });

  it("creates, writes, formats, comments, reaches the chat, exports and deletes without a pointer", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.new-button-full')"), { message: "home", timeout: 20000 });

    // Create: the caret lands in the new document's title.
    keys(app, "ctrl+equal");
    await waitFor(() => js(app, "const v = window.editorView; return !!v && v.hasFocus() && v.state.selection.$from.parent.type.name === 'title'"), {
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
    await waitFor(() => js(app, "return document.querySelector('.tessel-editor p')?.textContent === 'Ship bold text'"), { message: "the typed line", timeout: 20000 });
    assert.equal(await js(app, "return document.querySelector('.tessel-editor p strong')?.textContent"), "bold");

    // Comment on the line: Shift+Home selects it, Ctrl+Alt+M opens the comment, Ctrl+Enter posts.
    keys(app, "shift+Home");
    keys(app, "ctrl+alt+m");
    await waitFor(() => js(app, "return !!document.activeElement?.closest('[aria-label=\"Parent Comment\"]')"), { message: "the focus in the new comment" });
    type(app, "Why bold?");
    await waitFor(() => js(app, "return document.querySelector('[aria-label=\"Parent Comment\"] .ProseMirror')?.textContent === 'Why bold?'"), { message: "the comment text" });
    keys(app, "ctrl+Return");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Edit Comment\"]')"), { message: "the posted comment" });

    // Out of the text and back to the header: the chat panel opens, its composer takes text.
    keys(app, "Escape");
    await tabTo(app, "Open chat panel", "shift+Tab");
    keys(app, "Return");
    await waitFor(() => js(app, "return !!document.querySelector('button[title=\"Close chat panel\"]')"), { message: "the chat panel open" });
    // Tab passes through the text (where Tab indents, so Escape leaves it) to the panel.
    const trail = [];
    await waitFor(async () => {
      if (await js(app, "return document.activeElement?.tagName === 'TEXTAREA'")) return true;
      trail.push(await js(app, "const e = document.activeElement; return e ? e.tagName + '.' + e.className + ' ' + (e.getAttribute('aria-label') ?? '') : 'none'"));
      keys(app, (await js(app, "return !!document.activeElement?.closest('.tessel-editor')")) ? "Escape" : "Tab");
      return false;
    }, { message: "the chat composer", timeout: 30000, interval: 100 }).catch((e) => {
      throw new Error(`${e.message}; focus went ${[...new Set(trail)].join(" > ")}`);
    });
    type(app, "Hello");
    await waitFor(() => js(app, "return document.activeElement?.value === 'Hello'"), { message: "text in the composer" });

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
    const dialog = await waitFor(() => xdotool(app, "search", "--onlyvisible", "--name", "Save document").split("\n").filter(Boolean).at(-1), { message: "the save dialog", timeout: 15000 });
    await new Promise((r) => setTimeout(r, 800));
    xdotool(app, "windowfocus", "--sync", dialog);
    xdotool(app, "key", "--clearmodifiers", "Return");
    const file = join(app.home, "Downloads", "Keyboard_plan.md");
    await waitFor(() => existsSync(file), { message: file, timeout: 10000 }).catch(async (e) => {
      const dir = join(app.home, "Downloads");
      const seen = existsSync(dir) ? readdirSync(dir) : "no Downloads folder";
      throw new Error(`${e.message}; Downloads: ${seen}; page: ${JSON.stringify(await focused(app))}`);
    });
    assert.equal(readFileSync(file, "utf8").trimEnd(), "# Keyboard plan\n\nShip **bold** text");
    await waitFor(() => js(app, "return /no comments/.test(document.querySelector('.export-dialog [role=status]')?.textContent ?? '')"), { message: "what the export wrote" });
    await tabTo(app, "Close");
    keys(app, "Return");

    // Delete: the menu again, its dialog's Delete by Tab.
    await tabTo(app, "Document menu", "shift+Tab", 60);
    keys(app, "Return");
    await waitFor(() => js(app, "return document.activeElement?.getAttribute('role') === 'menuitem'"), { message: "the menu again" });
    for (let i = 0; i < 6 && (await focused(app))?.label !== "Delete"; i++) keys(app, "Down");
    keys(app, "Return");
    await waitFor(() => js(app, "return [...document.querySelectorAll('.dialog-title')].some((t) => t.textContent === 'Delete document')"), { message: "the delete dialog" });
    await tabTo(app, "Delete");
    keys(app, "Return");
    await waitFor(async () => (await path(app)) === "/", { message: "home after deleting", timeout: 15000 });
  });
});
