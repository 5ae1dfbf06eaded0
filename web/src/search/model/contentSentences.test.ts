import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { IndexeddbPersistence } from "y-indexeddb";
import { loadContentSentences } from "./contentSentences";
import { sentencesOfFragment } from "./treeSentences";

function el(name: string, children: (Y.XmlElement | Y.XmlText)[] = [], attrs: Record<string, string> = {}) {
  const e = new Y.XmlElement(name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
  e.insert(0, children);
  return e;
}
const text = (s: string) => new Y.XmlText(s);
const p = (s: string) => el("paragraph", [text(s)]);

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

  it("loads persisted content by document id; a missing document gives nothing", async () => {
    const source = sampleDoc();
    const persistence = new IndexeddbPersistence("doc-1", source);
    await persistence.whenSynced;
    await persistence.destroy();
    expect(await loadContentSentences("doc-1")).toContain("Quoted first.");
    expect(await loadContentSentences("never-written")).toEqual([]);
  });
});
