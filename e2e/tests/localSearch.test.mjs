import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";

// Documents as a previous session leaves them: records in "tessel-local" and their
// sentence cache. The index itself is built (and kept) by the page.
const SEED = `
const [docs, done] = arguments;
const req = indexedDB.open("tessel-local", 4);
req.onupgradeneeded = () => {
  const db = req.result;
  db.createObjectStore("documents", { keyPath: "publicID" }).createIndex("updatedAt", "updatedAt");
  db.createObjectStore("images", { keyPath: "id" }).createIndex("documentID", "documentID");
  db.createObjectStore("settings", { keyPath: "key" });
  db.createObjectStore("search_cache", { keyPath: "publicID" });
};
req.onerror = () => done("open failed: " + req.error);
req.onsuccess = () => {
  const db = req.result;
  const tx = db.transaction(["documents", "search_cache"], "readwrite");
  for (const d of docs) {
    tx.objectStore("documents").put({ publicID: d.id, title: d.title, emojiIcon: "📄", createdAt: d.at, updatedAt: d.at, editedAt: d.at });
    tx.objectStore("search_cache").put({ publicID: d.id, textContent: JSON.stringify({ sentences: d.sentences }), lastIndexedAt: d.at, cacheVersion: 4 });
  }
  tx.oncomplete = () => { db.close(); done("ok"); };
  tx.onerror = () => done("write failed: " + tx.error);
};`;

const SEARCH = `
const [query, done] = arguments;
const started = performance.now();
window.__searchLocalDocuments(query).then(
  (hits) => done({ ok: true, ms: performance.now() - started, sinceStart: performance.now(),
    hits: hits.map((h) => [h.documentId, h.contentType, h._highlightResult.content.value]) }),
  (err) => done({ ok: false, error: String(err && err.message || err) }));`;

const CLEAR_CACHE = `
const done = arguments[0];
const req = indexedDB.open("tessel-local");
req.onsuccess = () => {
  const tx = req.result.transaction("search_cache", "readwrite");
  tx.objectStore("search_cache").clear();
  tx.oncomplete = () => { req.result.close(); done("ok"); };
};`;

const IMAGE_SAVED = `
const done = arguments[0];
const req = indexedDB.open("tessel-search-image");
req.onsuccess = () => {
  const db = req.result;
  if (!db.objectStoreNames.contains("images")) { db.close(); return done(0); }
  const get = db.transaction("images").objectStore("images").get("search-index");
  get.onsuccess = () => { db.close(); done(get.result ? get.result.bytes.length : 0); };
};`;

describe("local search in the real app", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  it("builds the index, finds documents, and is searchable again after a restart from the kept index", async () => {
    const { driver } = app;
    await driver.get("app://localhost/index.html");
    await waitFor(() => driver.executeScript("return typeof window.__searchLocalDocuments === 'function'"), { message: "the search helper" });
    const at = new Date().toISOString();
    const docs = [
      { id: "e2e1aaaaaaaaa", title: "Project analysis", sentences: ["Nothing to see.", "Budget review next week."], at },
      { id: "e2e2bbbbbbbbb", title: "Notes", sentences: ["The project analysis is due <soon> & late.", 'He said "quoted" twice.'], at },
    ];
    assert.equal(await driver.executeAsyncScript(SEED, docs), "ok");

    const first = await driver.executeAsyncScript(SEARCH, "pro ana");
    assert.equal(first.ok, true, first.error);
    assert.deepEqual(first.hits, [
      ["e2e1aaaaaaaaa", "title", "<mark>Project</mark> <mark>analysis</mark>"],
      ["e2e2bbbbbbbbb", "content", "The <mark>project</mark> <mark>analysis</mark> is due &lt;soon&gt; &amp; late."],
    ]);
    const quoted = await driver.executeAsyncScript(SEARCH, '"quoted"');
    assert.deepEqual(
      quoted.hits.map((h) => h[0]),
      ["e2e2bbbbbbbbb"],
    );

    // Without the sentence cache a rebuild could only index titles: finding a sentence
    // after the restart shows the kept index was used.
    await waitFor(() => driver.executeAsyncScript(IMAGE_SAVED), { message: "the index to be kept", timeout: 15000 });
    assert.equal(await driver.executeAsyncScript(CLEAR_CACHE), "ok");
    await driver.navigate().refresh();
    await waitFor(() => driver.executeScript("return typeof window.__searchLocalDocuments === 'function'"), { message: "the page after the restart" });
    const again = await driver.executeAsyncScript(SEARCH, "budget");
    assert.equal(again.ok, true, again.error);
    assert.deepEqual(
      again.hits.map((h) => h.slice(0, 2)),
      [["e2e1aaaaaaaaa", "content"]],
    );
    console.log(`restart to first answered search: ${Math.round(again.sinceStart)} ms after navigation start`);
  });
});
