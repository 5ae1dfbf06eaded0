// Words typed just before the page goes: a reload tears it down without unmounting it,
// and a crash or quitting gives it no event at all. The edit time the page held back must
// still be saved, or the search index never learns that the text changed. Keys through
// xdotool, Ctrl+R through the shell.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { js, keys, path, typeIn } from "../support/ui.mjs";

const RECORD = `
const [id, done] = arguments;
const req = indexedDB.open("tessel-local");
req.onsuccess = () => {
  const get = req.result.transaction("documents").objectStore("documents").get(id);
  get.onsuccess = () => { req.result.close(); done(get.result ?? null); };
  get.onerror = () => done(null);
};
req.onerror = () => done(null);`;

const FINDS = `
const [query, done] = arguments;
window.__searchLocalDocuments(query).then((hits) => done(hits.map((h) => h.documentId)), () => done([]));`;

describe("an edit just before a reload", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
  });

  async function newDocument() {
    await js(app, "document.activeElement?.blur()");
    const before = await path(app);
    keys(app, "ctrl+equal");
    await waitFor(async () => /^\/doc\/[^/]+$/.test(await path(app)) && (await path(app)) !== before, { message: "the new document's page" });
    const id = (await path(app)).slice("/doc/".length);
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 15000 });
    await waitFor(() => app.driver.executeAsyncScript(RECORD, id), { message: "the document's record" });
    return id;
  }

  async function expectFound(id, word, text, editedAfter) {
    await waitFor(() => js(app, "return typeof window.__searchLocalDocuments === 'function'"), { message: "the page again", timeout: 20000 });
    await waitFor(() => js(app, "return [...document.querySelectorAll('.ProseMirror p')].some((p) => p.textContent === arguments[0])", text), {
      message: "the typed text on the page again",
      timeout: 20000,
    });
    await waitFor(async () => (await app.driver.executeAsyncScript(RECORD, id)).editedAt >= editedAfter, { message: `an edit time after ${editedAfter}` });
    const found = await waitFor(
      async () => {
        const ids = await app.driver.executeAsyncScript(FINDS, word);
        return ids.includes(id) && ids;
      },
      { message: `"${word}" in the local index`, timeout: 15000, interval: 300 },
    );
    assert.deepEqual(found, [id]);
  }

  it("is saved as the page goes and found by local search after the reload", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.doc-list-empty')"), {
      message: "the empty dashboard",
      timeout: 20000,
    });
    const id = await newDocument();
    // The index is running (as it is once anything was searched) and holds the empty document.
    assert.deepEqual(await app.driver.executeAsyncScript(FINDS, "marmalade"), []);

    await typeIn(app, "body", "Plum marmalade");
    const typed = new Date().toISOString();
    await js(app, "window.__beforeReload = true");
    keys(app, "ctrl+r");
    await waitFor(() => js(app, "return window.__beforeReload === undefined"), { message: "the page to reload", timeout: 20000 });
    // Saved as the page went: an edit time from after the last key.
    await expectFound(id, "marmalade", "Plum marmalade", typed);
  });

  it("is saved by the next page when the page went without a word, as quitting the app does", async () => {
    const id = await newDocument();
    const started = new Date().toISOString();
    await typeIn(app, "body", "Quince jelly");
    // Quitting gives the page no pagehide or visibilitychange: keep both from its handlers.
    await js(
      app,
      `for (const type of ["pagehide", "visibilitychange"]) addEventListener(type, (e) => e.stopImmediatePropagation(), { capture: true });
       window.__beforeReload = true;`,
    );
    keys(app, "ctrl+r");
    await waitFor(() => js(app, "return window.__beforeReload === undefined"), { message: "the page to reload", timeout: 20000 });
    // Held while typing: an edit time from the burst of typing.
    await expectFound(id, "jelly", "Quince jelly", started);
  });
});
