import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { readDocFromYDoc, validateDoc, writeDocToYDoc } from "../document";
import { DocumentAccessor } from "./DocumentAccessor";
import { addComment } from "./ops/addComment";
import { deleteLine } from "./ops/deleteLine";
import { insertLine } from "./ops/insertLine";
import { replaceLine } from "./ops/replaceLine";
import { corpus } from "./testing/corpus";
import { session } from "./testing/harness";

function mulberry32(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const MARKUPS: [string, string][] = [
  ["md", "plain **bold** and _em_"],
  ["md", "# A new title"],
  ["md", "## Section"],
  ["md", "- one\n- two\n  - nested"],
  ["md", "1. first\n2. second"],
  ["md", "- [x] done"],
  ["md", "> quoted\n>\n> twice"],
  ["md", "```js\nlet x = 1;\n```"],
  ["md", "| a | b |\n| --- | --- |\n| c | d |"],
  ["md", "---"],
  ["md", "![pic](https://img.example/p.png)"],
  ["md", "   "],
  ["md", "$x$"],
  ["html", "<p>html <strong>para</strong></p>"],
  ["html", "<ul><li><ul><li>orphan</li></ul></li></ul>"],
  ["html", "<table><tr><td></td></tr></table>"],
  ["html", "<h1>t</h1><p>x</p>"],
];

describe("random headless line operations", () => {
  it.each([1, 2, 3, 4])("seed %i keeps the document valid and the shared document in step", (seed) => {
    const rnd = mulberry32(seed);
    const pick = <T>(xs: readonly T[]) => xs[Math.floor(rnd() * xs.length)];
    const docs = corpus();
    const ydoc = new Y.Doc();
    writeDocToYDoc(docs[seed % docs.length].doc, ydoc);
    const ops: string[] = [];
    // A second replica edits too; its updates reach this one between operations.
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(ydoc));
    ydoc.on("update", (u: Uint8Array) => Y.applyUpdate(remote, u));

    for (let step = 0; step < 120; step++) {
      if (rnd() < 0.2) {
        const remoteCtx = { target: { mode: "headless" as const, accessor: new DocumentAccessor(remote) }, session };
        const r = replaceLine(remoteCtx, { markup: `remote ${step}`, format: "md", line: 1 + Math.floor(rnd() * 3) });
        if (r.success) Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(remote, Y.encodeStateVector(ydoc)));
        ops.push(`remote -> ${JSON.stringify(r)}`);
        // The tree kept between operations must follow changes made elsewhere.
        expect(new DocumentAccessor(ydoc).doc.toJSON(), ops.join("\n")).toEqual(readDocFromYDoc(ydoc).toJSON());
      }
      const accessor = new DocumentAccessor(ydoc);
      const ctx = { target: { mode: "headless" as const, accessor }, session };
      const n = accessor.doc.childCount;
      const line = Math.floor(rnd() * (2 * n + 6)) - (n + 3);
      const before = Y.encodeStateVector(ydoc);
      const [format, markup] = pick(MARKUPS);
      const kind = pick(["insert", "insert", "replace", "replace", "delete", "comment"] as const);
      let result;
      if (kind === "insert") result = insertLine(ctx, { markup, format, line });
      else if (kind === "replace") result = replaceLine(ctx, { markup, format, line, endLine: rnd() < 0.3 ? line + 1 : undefined });
      else if (kind === "delete") result = deleteLine(ctx, { line });
      else {
        const text = accessor.doc.textContent;
        const at = Math.floor(rnd() * Math.max(1, text.length - 4));
        result = addComment(ctx, { anchorAndHead: { textWithMarker: `[${text.slice(at, at + 3)}]` }, content: "note" });
      }
      ops.push(`${kind} ${line} ${JSON.stringify(markup)} -> ${JSON.stringify(result)}`);

      const shared = readDocFromYDoc(ydoc);
      const failure = validateDoc(shared);
      expect(failure, ops.join("\n")).toBeNull();
      if (result.success) {
        expect(shared.toJSON(), ops.join("\n")).toEqual(accessor.doc.toJSON());
      } else {
        expect(Y.encodeStateVector(ydoc), ops.join("\n")).toEqual(before);
      }
    }
  });
});
