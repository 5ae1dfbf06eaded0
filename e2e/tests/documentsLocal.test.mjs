// A writer's day in the local space, in the real app: create with Ctrl+=, write,
// find, open a second tab and switch, export to Downloads through the save dialog,
// delete. Keys go through xdotool, clicks through the page.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { typeIn, typeInto, click, clickText, js, keys, localDocumentCount, path, xdotool } from "../support/ui.mjs";

const docPath = /^\/doc\/[^/]+$/;

describe("local documents journey", { timeout: 180000 }, () => {
  let app;
  before(async () => {
    // A home with a Downloads folder, as a desktop session has.
    const home = mkdtempSync(join(tmpdir(), "tessel-home-"));
    mkdirSync(join(home, "Downloads"));
    app = await launchApp({ home, env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
  });

  it("creates, writes, finds, switches tabs, exports and deletes a local document", async () => {
    await app.driver.get("app://localhost/index.html");
    const empty = await waitFor(
      () => js(app, "return document.documentElement.dataset.authState === 'stub' && document.querySelector('.doc-list-empty')?.textContent"),
      { message: "the empty dashboard", timeout: 20000 },
    );
    assert.equal(empty, "No documents found. Create a new document to get started.");

    // Ctrl+= pressed twice in a row makes one document.
    await js(app, "document.activeElement?.blur()");
    keys(app, "ctrl+equal", "ctrl+equal");
    await waitFor(async () => docPath.test(await path(app)), { message: "the new document's page" });
    const first = await path(app);
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 15000 });
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await localDocumentCount(app), 1);

    await typeIn(app, "title", "Journey plan");
    await typeIn(app, "body", "Pack the tent");
    await waitFor(() => js(app, "return document.querySelector('.tab.active .tab-title')?.textContent === 'Journey plan'"), {
      message: "the tab's title",
      timeout: 5000,
    });

    // A second document in a second tab; its header search finds the first.
    keys(app, "ctrl+equal");
    await waitFor(async () => docPath.test(await path(app)) && (await path(app)) !== first, { message: "the second document" });
    const second = await path(app);
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror h1')"), { message: "the second editor", timeout: 15000 });
    await typeIn(app, "title", "Second");
    // The index takes up content once the edit time is saved, a few seconds after typing stops.
    await waitFor(
      () => app.driver.executeAsyncScript("const d = arguments[0]; window.__searchLocalDocuments('tent').then((h) => d(h.length > 0), () => d(false))"),
      { message: "the first document's text in the local index", timeout: 20000, interval: 500 },
    );
    await typeInto(app, ".doc-header-search input", "tent");
    await click(app, "a[aria-label='Open document: Journey plan']", "the header search result");
    await waitFor(async () => (await path(app)) === first, { message: "the first document again" });
    assert.deepEqual(await js(app, "return [...document.querySelectorAll('.tab-title')].map((t) => t.textContent)"), ["Journey plan", "Second"]);
    await js(app, "document.activeElement?.blur()");
    keys(app, "ctrl+shift+bracketright");
    await waitFor(async () => (await path(app)) === second, { message: "Ctrl+Shift+] to the next tab" });
    keys(app, "ctrl+shift+bracketleft");
    await waitFor(async () => (await path(app)) === first, { message: "Ctrl+Shift+[ back" });

    // The dashboard lists both and its search finds the first by its text.
    await click(app, ".tab-home");
    await waitFor(() => js(app, "return document.querySelectorAll(\"ul[aria-label='Your documents'] li\").length === 2"), { message: "two listed documents" });
    await typeInto(app, ".doc-list .search-box input", "tent");
    await waitFor(() => js(app, "return !!document.querySelector(\"ul[aria-label='Search results'] a[aria-label='Open document: Journey plan']\")"), {
      message: "the list's search result",
    });
    await click(app, "a[aria-label='Open document: Journey plan']");
    await waitFor(async () => (await path(app)) === first, { message: "the document from the list" });

    // Export: the save dialog opens in Downloads with the file name; Return saves.
    await click(app, ".doc-toolbar .profile-menu .menu-button");
    await clickText(app, "Download as Markdown", ".menu-item");
    // The export asks first, comments left out unless ticked.
    assert.equal(await js(app, "return document.querySelector('.export-dialog input[type=checkbox]').checked"), false);
    await clickText(app, "Export", ".dialog button");
    const dialog = await waitFor(() => xdotool(app, "search", "--onlyvisible", "--name", "Save document").split("\n").filter(Boolean).at(-1), {
      message: "the save dialog",
      timeout: 15000,
    });
    await new Promise((r) => setTimeout(r, 800));
    xdotool(app, "windowfocus", "--sync", dialog);
    xdotool(app, "key", "--clearmodifiers", "Return");
    const file = join(app.home, "Downloads", "Journey_plan.md");
    await waitFor(() => existsSync(file), { message: file, timeout: 10000 });
    assert.equal(readFileSync(file, "utf8"), "# Journey plan\n\nPack the tent\n");
    await waitFor(
      () => js(app, "return document.querySelector('.export-dialog [role=status]')?.textContent === 'Saved “Journey_plan.md” with the text and no comments.'"),
      {
        message: "what the export wrote",
      },
    );
    await clickText(app, "Close", ".dialog button");

    // Delete: the dialog, then home without the document or its tab.
    await click(app, ".doc-toolbar .profile-menu .menu-button");
    await clickText(app, "Delete document", ".menu-item");
    await clickText(app, "Delete", ".dialog button");
    await waitFor(async () => (await path(app)) === "/", { message: "home after deleting" });
    assert.deepEqual(await js(app, "return [...document.querySelectorAll('.tab-title')].map((t) => t.textContent)"), ["Second"]);
    await waitFor(() => js(app, "return document.querySelectorAll(\"ul[aria-label='Your documents'] li\").length === 1"), { message: "one listed document" });
    assert.equal(await localDocumentCount(app), 1);
  });
});
