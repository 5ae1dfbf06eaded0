import type { Node as PMNode } from "prosemirror-model";
import { EditorState, type Transaction } from "prosemirror-state";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { readDocFromYDoc, validateDoc, writeDocToYDoc } from "../document";
import { Network, seeds, withSeed, type Random } from "../document/testing/seeded";
import { DocumentAccessor } from "./DocumentAccessor";
import { buildLineMap } from "./lines/lineMap";
import { addComment } from "./ops/addComment";
import type { OperationContext } from "./ops/context";
import { deleteLine } from "./ops/deleteLine";
import { insertLine } from "./ops/insertLine";
import { replaceLine } from "./ops/replaceLine";
import type { ToolResult } from "./result";
import { corpus } from "./testing/corpus";
import { session } from "./testing/harness";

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
  ["md", "| x | y |"],
  ["md", "---"],
  ["md", "![pic](https://img.example/p.png)"],
  ["md", "   "],
  ["md", "$x$"],
  ["html", "<p>html <strong>para</strong></p>"],
  ["html", "<ul><li><ul><li>orphan</li></ul></li></ul>"],
  ["html", "<table><tr><td></td></tr></table>"],
  ["html", "<h1>t</h1><p>x</p>"],
];

const KINDS = ["insert", "insert", "replace", "replace", "delete", "comment"] as const;
type Kind = (typeof KINDS)[number];

/** Draws one random operation against a document and runs it. */
function randomOperation(rnd: Random, doc: PMNode): { kind: Kind; label: string; run: (ctx: OperationContext) => ToolResult } {
  const pick = rnd.pick;
  const n = buildLineMap(doc).length;
  const line = Math.floor(rnd() * (2 * n + 6)) - (n + 3);
  const [format, markup] = pick(MARKUPS);
  const kind = pick(KINDS);
  const endLine = rnd() < 0.3 ? line + 1 : undefined;
  const text = doc.textContent;
  const at = Math.floor(rnd() * Math.max(1, text.length - 4));
  const label = `${kind} ${line} ${JSON.stringify(markup)}`;
  const run = (ctx: OperationContext) => {
    if (kind === "insert") return insertLine(ctx, { markup, format, line });
    if (kind === "replace") return replaceLine(ctx, { markup, format, line, endLine });
    if (kind === "delete") return deleteLine(ctx, { line });
    return addComment(ctx, { anchorAndHead: { textWithMarker: `[${text.slice(at, at + 3)}]` }, content: "note" });
  };
  return { kind, label, run };
}

/**
 * Many drawn markups are meant to be refused (a second title, an unsupported
 * element, blank markup), but every kind of operation must still succeed often:
 * a run in which everything failed would prove nothing about the edits.
 */
function expectSucceeded(succeeded: Record<string, number>, tried: Record<string, number>, log: string): void {
  let total = 0;
  for (const kind of Object.keys(tried)) {
    expect(succeeded[kind] ?? 0, `${kind} succeeded\n${log}`).toBeGreaterThanOrEqual(tried[kind] * 0.2);
    total += succeeded[kind] ?? 0;
  }
  expect(total, log).toBeGreaterThanOrEqual(120 * 0.4);
}

const count = (m: Record<string, number>, k: string) => (m[k] = (m[k] ?? 0) + 1);

describe("random line operations", () => {
  it.each(seeds(4))(
    "seed %i, headless: keeps the document valid and the shared document in step",
    (seed) =>
      withSeed(seed, (rnd) => {
        const docs = corpus();
        const start = new Y.Doc();
        writeDocToYDoc(docs[seed % docs.length].doc, start);
        const ops: string[] = [];
        const tried: Record<string, number> = {};
        const succeeded: Record<string, number> = {};
        // A second replica edits too, on what it has heard so far; its updates reach this one between operations.
        const net = new Network(rnd, 2, { from: start });
        const [ydoc, remote] = net.docs;

        for (let step = 0; step < 120; step++) {
          if (rnd() < 0.2) {
            net.settle();
            const remoteCtx = { target: { mode: "headless" as const, accessor: new DocumentAccessor(remote) }, session };
            const r = replaceLine(remoteCtx, { markup: `remote ${step}`, format: "md", line: 1 + Math.floor(rnd() * 3) });
            expect(r, ops.join("\n")).toEqual({ success: true });
            net.sync(1, 0);
            ops.push(`remote -> ${JSON.stringify(r)}`);
            // The tree kept between operations must follow changes made elsewhere.
            expect(new DocumentAccessor(ydoc).doc.toJSON(), ops.join("\n")).toEqual(readDocFromYDoc(ydoc).toJSON());
          }
          const accessor = new DocumentAccessor(ydoc);
          const op = randomOperation(rnd, accessor.doc);
          const before = Y.encodeStateVector(ydoc);
          const result = op.run({ target: { mode: "headless", accessor }, session });
          ops.push(`${op.label} -> ${JSON.stringify(result)}`);
          count(tried, op.kind);
          if (result.success) count(succeeded, op.kind);

          const shared = readDocFromYDoc(ydoc);
          expect(validateDoc(shared), ops.join("\n")).toBeNull();
          if (result.success) {
            expect(shared.toJSON(), ops.join("\n")).toEqual(accessor.doc.toJSON());
          } else {
            expect(Y.encodeStateVector(ydoc), ops.join("\n")).toEqual(before);
          }
        }
        expectSucceeded(succeeded, tried, ops.join("\n"));
      }),
    60_000,
  );

  // Random ids (comments, headings) differ between two runs; everything else must not.
  const comparable = (doc: PMNode) => JSON.parse(JSON.stringify(doc.toJSON(), (k, v) => (k === "publicId" || k === "commentId" ? undefined : v)));

  it.each(seeds(3, 5))(
    "seed %i: the editor and the background executor give the same results and documents",
    (seed) =>
      withSeed(seed, (rnd) => {
        const start = corpus()[seed % 3].doc;
        const ydoc = new Y.Doc();
        writeDocToYDoc(start, ydoc);
        const view = {
          state: EditorState.create({ doc: start }),
          dispatch(tr: Transaction) {
            this.state = this.state.apply(tr);
          },
        };
        const ops: string[] = [];
        const tried: Record<string, number> = {};
        const succeeded: Record<string, number> = {};
        for (let step = 0; step < 120; step++) {
          const op = randomOperation(rnd, view.state.doc);
          const inView = op.run({ target: { mode: "view", view, ydoc: new Y.Doc() }, session });
          const headless = op.run({ target: { mode: "headless", accessor: new DocumentAccessor(ydoc) }, session });
          ops.push(`${op.label} -> ${JSON.stringify(inView)}`);
          const strip = (r: ToolResult) =>
            JSON.parse(
              JSON.stringify(r)
                .replace(/valid (line numbers|lines) are/g, "valid lines are")
                .replace(/"commentId":"[^"]+"/, '"commentId":"x"'),
            );
          expect(strip(headless), ops.join("\n")).toEqual(strip(inView));
          expect(comparable(readDocFromYDoc(ydoc)), ops.join("\n")).toEqual(comparable(view.state.doc));
          expect(validateDoc(view.state.doc), ops.join("\n")).toBeNull();
          count(tried, op.kind);
          if (inView.success) count(succeeded, op.kind);
        }
        expectSucceeded(succeeded, tried, ops.join("\n"));
      }),
    60_000,
  );
});
