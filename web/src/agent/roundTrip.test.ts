// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { b } from "../document/testing/builders";
import { renderLineListing } from "./lines/listing";
import { replaceLine } from "./ops/replaceLine";
import { corpus } from "./testing/corpus";
import { headlessHarness, viewHarness } from "./testing/harness";

/** The text of each numbered line as the agent reads it (several listing lines for a quote). */
function linesOf(doc: PMNode): Map<number, string> {
  const lines = new Map<number, string>();
  for (const raw of renderLineListing(doc).split("\n")) {
    const m = /^(\d+) \| (.*)$/.exec(raw);
    if (!m) continue;
    const n = Number(m[1]);
    // The separator under a table header shares its number but is not part of the row.
    if (lines.has(n) && /^\| (-+ \| )*-+ \|$/.test(m[2]) && lines.get(n)!.startsWith("|")) continue;
    lines.set(n, lines.has(n) ? `${lines.get(n)}\n${m[2]}` : m[2]);
  }
  return lines;
}

/** Markdown of one top-level block as the agent reads it: its listing lines, numbers stripped. */
function blockText(doc: PMNode, index: number): string {
  const single = b.doc(doc.child(0), doc.child(index));
  return renderLineListing(single)
    .split("\n")
    .slice(1)
    .map((l) => l.replace(/^(\d+| ) \|( |$)/, ""))
    .join("\n");
}

describe("reading a line and writing it back leaves the document unchanged", () => {
  for (const { name, doc } of corpus()) {
    it(`view mode, every line of "${name}"`, () => {
      for (const [n, text] of linesOf(doc)) {
        const h = viewHarness(doc);
        const r = replaceLine(h.ctx(), { markup: text, format: "md", line: n });
        expect(r, `line ${n}: ${text}`).toEqual({ success: true });
        expect(h.doc().toJSON(), `line ${n}: ${text}`).toEqual(doc.toJSON());
      }
    });

    it(`headless mode, every block of "${name}"`, () => {
      for (let i = 1; i < doc.childCount; i++) {
        const text = blockText(doc, i);
        const h = headlessHarness(doc);
        const r = replaceLine(h.ctx(), { markup: text, format: "md", line: i });
        expect(r, `block ${i}: ${text}`).toEqual({ success: true });
        expect(h.doc().toJSON(), `block ${i}: ${text}`).toEqual(doc.toJSON());
      }
    });
  }
});
