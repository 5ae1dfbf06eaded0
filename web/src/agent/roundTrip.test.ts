// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { renderLineListing } from "./lines/listing";
import { replaceLine } from "./ops/replaceLine";
import { corpus } from "./testing/corpus";
import { harnesses } from "./testing/harness";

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

describe("reading a line and writing it back leaves the document unchanged", () => {
  for (const { name, doc } of corpus()) {
    it.each(["view", "headless"] as const)(`%s mode, every line of "${name}"`, (mode) => {
      for (const [n, text] of linesOf(doc)) {
        const h = harnesses[mode](doc);
        const r = replaceLine(h.ctx(), { markup: text, format: "md", line: n });
        expect(r, `line ${n}: ${text}`).toEqual({ success: true });
        expect(h.doc().toJSON(), `line ${n}: ${text}`).toEqual(doc.toJSON());
      }
    });
  }
});
