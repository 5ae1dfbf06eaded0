import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { IndexeddbPersistence } from "y-indexeddb";
import type { SearchCacheEntry } from "../../storage/localStores";
import { MetadataChannel } from "../../storage/metadataChannel";
import { loadContentSentences } from "./contentSentences";
import { LocalFTS5Search } from "./localFts5Search";
import { inProcessWorker } from "./testing/inProcessWorker";
import { sentencesOfFragment } from "./treeSentences";

function el(name: string, children: (Y.XmlElement | Y.XmlText)[] = [], attrs: Record<string, string> = {}) {
  const e = new Y.XmlElement(name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  e.insert(0, children);
  return e;
}
const text = (s: string) => new Y.XmlText(s);
const p = (s: string) => el("paragraph", [text(s)]);

function storedUpdateCount(name: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(name);
    req.onsuccess = () => {
      const count = req.result.transaction("updates").objectStore("updates").count();
      count.onsuccess = () => {
        req.result.close();
        resolve(count.result);
      };
    };
    req.onerror = () => reject(req.error);
  });
}

function sampleDoc(): Y.Doc {
  const doc = new Y.Doc();
  doc
    .getXmlFragment("prosemirror")
    .insert(0, [
      el("title", [text("Plan")]),
      el("paragraph", [text("One. Two "), el("hardBreak"), text("joined.")]),
      el("blockquote", [p("Quoted first."), p("Quoted second.")]),
      el("horizontalRule"),
      el("image", [], { src: "local://x/y" }),
      el("bulletList", [
        el("listItem", [p("Item a."), el("bulletList", [el("listItem", [p("Nested.")])])]),
        el("listItem", [el("checkbox"), p("Task."), p("Task extra.")]),
        el("listItem", [p("Third a."), p("Third b."), p("Third c.")]),
      ]),
      el("table", [el("table_row", [el("table_header", [p("Head.")]), el("table_cell", [p("Cell.")])])]),
      el("codeBlock", [text("let x = 1;")]),
      p("   "),
    ]);
  return doc;
}

describe("sentences of a stored document", () => {
  it("takes every block the Markdown rendering writes, each child of a list item and a quote included", () => {
    expect(sentencesOfFragment(sampleDoc().getXmlFragment("prosemirror"))).toEqual([
      "Plan",
      "One.",
      "Two joined.",
      "Quoted first.",
      "Quoted second.",
      "Item a.",
      "Nested.",
      "Task.",
      "Task extra.",
      "Third a.",
      "Third b.",
      "Third c.",
      "Head.",
      "Cell.",
      "let x = 1;",
    ]);
  });

  it("loads persisted content by document id without writing to it; a missing document gives nothing", async () => {
    const source = sampleDoc();
    const persistence = new IndexeddbPersistence("doc-1", source);
    await persistence.whenSynced;
    await persistence.destroy();
    const before = await storedUpdateCount("doc-1");
    expect(await loadContentSentences("doc-1")).toContain("Quoted first.");
    expect(await storedUpdateCount("doc-1")).toBe(before);

    expect(await loadContentSentences("never-written")).toEqual([]);
    // The editor opening that document later still finds the stores it writes to.
    const later = new Y.Doc();
    const opened = new IndexeddbPersistence("never-written", later);
    await opened.whenSynced;
    later.getXmlFragment("prosemirror").insert(0, [p("Written after all.")]);
    await opened.destroy();
    expect(await loadContentSentences("never-written")).toEqual(["Written after all."]);
  });
});

describe("the index reading stored content in its worker", () => {
  it("builds from stored content and follows an edit, with the reads sent to the worker", async () => {
    const persistence = new IndexeddbPersistence("doc-w", sampleDoc());
    await persistence.whenSynced;
    const at = "2024-01-01T00:00:00.000Z";
    const records = new Map([["doc-w", { publicID: "doc-w", title: "Plan", emojiIcon: "", createdAt: at, updatedAt: at, editedAt: at }]]);
    const cache = new Map<string, SearchCacheEntry>();
    const channel = new MetadataChannel(`test-${Math.random()}`);
    const asked: string[] = [];
    const search = new LocalFTS5Search({
      createWorker: () => {
        const worker = inProcessWorker();
        const post = worker.postMessage.bind(worker);
        worker.postMessage = (m) => {
          if (m.type === "contentSentences") asked.push(m.publicID);
          post(m);
        };
        return worker;
      },
      documents: { get: async (id) => records.get(id), getAllSortedByUpdatedAt: async () => [...records.values()] },
      cache: {
        get: async (id) => cache.get(id),
        put: async (e) => cache.set(e.publicID, e),
        delete: async (id) => cache.delete(id),
        clearAll: async () => cache.clear(),
      },
      channel,
      alert: () => {},
    });
    await search.initialize();
    expect((await search.search("nested")).map((h) => h.documentId)).toEqual(["doc-w"]);

    persistence.doc.getXmlFragment("prosemirror").insert(1, [p("A walrus arrived.")]);
    records.set("doc-w", { ...records.get("doc-w")!, updatedAt: "2024-02-01T00:00:00.000Z" });
    channel.broadcast({ type: "document-updated", publicID: "doc-w", timestamp: 1 });
    await vi.waitFor(async () => expect(await search.search("walrus")).toHaveLength(1));
    expect(asked).toEqual(["doc-w", "doc-w"]);
    await search.destroy();
    await persistence.destroy();
  });
});
