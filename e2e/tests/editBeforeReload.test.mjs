// Words typed just before a reload: the page is torn down without unmounting, so the
// edit time must be saved as the page is hidden, or the search index never learns
// that the text changed. Keys through xdotool, Ctrl+R through the shell.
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

  it("is saved as the page goes and found by local search after the reload", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.doc-list-empty')"), {
      message: "the empty dashboard",
      timeout: 20000,
    });
    await js(app, "document.activeElement?.blur()");
    keys(app, "ctrl+equal");
    await waitFor(async () => /^\/doc\/[^/]+$/.test(await path(app)), { message: "the new document's page" });
    const id = (await path(app)).slice("/doc/".length);
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 15000 });
    await waitFor(() => app.driver.executeAsyncScript(RECORD, id), { message: "the document's record" });
    // The index is running (as it is once anything was searched) and holds the empty document.
    assert.deepEqual(await app.driver.executeAsyncScript(FINDS, "marmalade"), []);

    await typeIn(app, "body", "Plum marmalade");
    const typed = new Date().toISOString();
    keys(app, "ctrl+r");
    await waitFor(
      () =>
        js(
          app,
          "return document.readyState === 'complete' && typeof window.__searchLocalDocuments === 'function' && !!document.querySelector('.ProseMirror p')",
        ),
      {
        message: "the page after the reload",
        timeout: 20000,
      },
    );
    assert.equal(await js(app, "return document.querySelector('.ProseMirror p').textContent"), "Plum marmalade");
    // The edit time the page held back was written before the page went.
    const record = await app.driver.executeAsyncScript(RECORD, id);
    assert.ok(record.editedAt >= typed, `edit time ${record.editedAt}, typing ended ${typed}`);
    const found = await waitFor(
      async () => {
        const ids = await app.driver.executeAsyncScript(FINDS, "marmalade");
        return ids.includes(id) && ids;
      },
      { message: "the typed word in the local index", timeout: 15000, interval: 300 },
    );
    assert.deepEqual(found, [id]);
  });
});
