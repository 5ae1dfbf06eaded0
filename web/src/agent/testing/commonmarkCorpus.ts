// Measures the agent's Markdown road on Markdown nobody here wrote: the
// CommonMark 0.31.2 examples plus GFM pipe tables. Each example is written
// with insert_line (format md, headless), read back with read_document, and
// then written back whole and line by line.
import { createRequire } from "node:module";
import { parseFragment } from "parse5";
import type { Node as PMNode } from "prosemirror-model";
import { b } from "../../document/testing/builders";
import { buildLineMap } from "../lines/lineMap";
import { listingBlocks, renderLineListing } from "../lines/listing";
import { insertLine } from "../ops/insertLine";
import { replaceLine } from "../ops/replaceLine";
import { headlessHarness, plainJSON, type Harness } from "./harness";

export interface Example {
  number: number | string;
  section: string;
  markdown: string;
  /** The HTML a CommonMark parser gives; its words are what the reader must keep. */
  html: string;
}

// GitHub's pipe tables, the one extension the agent's Markdown shares.
const GFM_TABLES: Example[] = [
  ["| a | b |\n| --- | --- |\n| c | d |", "<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>"],
  ["a | b\n--- | ---\nc | d", "<table><tr><th>a</th><th>b</th></tr><tr><td>c</td><td>d</td></tr></table>"],
  [
    "| f\\|oo |\n| ------ |\n| b `\\|` az |\n| b **\\|** im |",
    "<table><tr><th>f|oo</th></tr><tr><td>b <code>|</code> az</td></tr><tr><td>b <strong>|</strong> im</td></tr></table>",
  ],
  ["| abc | defghi |\n:-: | -----------:\nbar | baz", "<table><tr><th>abc</th><th>defghi</th></tr><tr><td>bar</td><td>baz</td></tr></table>"],
  [
    "| a | b |\n| - | - |\n| [x](https://x.io) & y | `c` |",
    '<table><tr><th>a</th><th>b</th></tr><tr><td><a href="https://x.io">x</a> &amp; y</td><td><code>c</code></td></tr></table>',
  ],
].map(([markdown, html], i) => ({ number: `gfm-${i + 1}`, section: "GFM tables", markdown, html }));

export function commonmarkExamples(): Example[] {
  const require = createRequire(import.meta.url);
  const { tests } = require("commonmark-spec") as { tests: { markdown: string; html: string; section: string; number: number }[] };
  // The examples show tabs as "→".
  const cm = tests.map((t) => ({ number: t.number, section: t.section, markdown: t.markdown.replace(/→/g, "\t"), html: t.html.replace(/→/g, "\t") }));
  return [...cm, ...GFM_TABLES];
}

export const words = (text: string): string[] => text.match(/[\p{L}\p{N}]+/gu) ?? [];

// Inline elements join their text to their neighbours' ("5<em>6</em>78" is one word).
const INLINE_TAGS = new Set(["a", "em", "strong", "code", "del", "s", "span"]);

function htmlWords(html: string): string[] {
  const parts: string[] = [];
  const walk = (n: any) => {
    if (n.nodeName === "#text") parts.push(n.value);
    else if (n.tagName === "img") parts.push(` ${n.attrs.find((a: any) => a.name === "alt")?.value ?? ""} `);
    const gap = n.tagName && !INLINE_TAGS.has(n.tagName) ? " " : "";
    parts.push(gap);
    for (const c of n.childNodes ?? []) walk(c);
    parts.push(gap);
  };
  walk(parseFragment(html));
  return words(parts.join(""));
}

/** Everything a reader sees of a document: its text, the alt text of its images and the numbers of ordered items. */
export function docText(doc: PMNode): string {
  const parts: string[] = [];
  doc.descendants((node) => {
    if (node.isText) parts.push(node.text!);
    else if (node.type.name === "orderedList") node.forEach((_item, _o, k) => parts.push(` ${node.attrs.order + k} `));
    else if (node.type.name === "image") parts.push(` ${node.attrs.alt ?? ""} `);
    else if (node.isBlock || node.type.name === "hardBreak") parts.push(" ");
    return true;
  });
  return parts.join("");
}

function lostWords(expected: string[], doc: PMNode): string[] {
  const have = new Map<string, number>();
  for (const w of words(docText(doc))) have.set(w, (have.get(w) ?? 0) + 1);
  const lost: string[] = [];
  for (const w of expected) {
    const k = have.get(w) ?? 0;
    if (k > 0) have.set(w, k - 1);
    else lost.push(w);
  }
  return lost;
}

// Refusals that tell the agent what to write instead. Anything else is an
// internal error: a message from the parser or the editor framework.
const REFUSALS = [/title \(h1\)/, /equation-(inline|block)/];
export const isRefusal = (error: string) => REFUSALS.some((r) => r.test(error));

export const base = () => b.doc(b.t("Corpus"), b.p("Start"));
const BASE_LINES = 2;

export type Outcome =
  | { kind: "internal"; error: string }
  | { kind: "refused"; error: string }
  | {
      kind: "written";
      doc: PMNode;
      lost: string[];
      /** Null when writing the whole listing back gives the same listing and text. */
      unstable: null | { kind: "markdown" | "text" | "refused"; before: string; after: string };
      /** Listed lines that did not write back unchanged (refused or changed the document). */
      replaceFailures: { line: number; text: string; error?: string }[];
    };

function insertInto(h: Harness, markdown: string) {
  return insertLine(h.ctx(), { markup: markdown, format: "md", line: -1 });
}

/** The text of each numbered line as the agent reads it (quotes span several listing lines). */
export function numberedLines(doc: PMNode): Map<number, string> {
  const lines = new Map<number, string>();
  for (const raw of renderLineListing(doc).split("\n")) {
    const m = /^(\d+) \| (.*)$/.exec(raw);
    if (!m) continue;
    const n = Number(m[1]);
    // The separator under a table header shares its number but is not part of the row.
    if (lines.has(n) && /^\|( :?-+:? \|)+$/.test(m[2]) && lines.get(n)!.startsWith("|")) continue;
    lines.set(n, lines.has(n) ? `${lines.get(n)}\n${m[2]}` : m[2]);
  }
  return lines;
}

/** The body of the listing written back whole: each block's lines, blocks set apart by a blank line. */
export function listingMarkdown(doc: PMNode, fromBlock: number): string {
  return listingBlocks(doc)
    .slice(fromBlock)
    .map((lines) => lines.join("\n"))
    .join("\n\n");
}

export function runExample({ markdown, html }: Pick<Example, "markdown" | "html">): Outcome {
  const h = headlessHarness(base());
  const r = insertInto(h, markdown);
  if (!r.success) return { kind: isRefusal(r.error) ? "refused" : "internal", error: r.error };
  const doc = h.doc();
  const lost = lostWords(htmlWords(html), doc);
  const listing = renderLineListing(doc);

  let unstable: Extract<Outcome, { kind: "written" }>["unstable"] = null;
  const again = headlessHarness(base());
  const back = listingMarkdown(doc, BASE_LINES);
  const r2 = back.trim() ? insertInto(again, back) : { success: true as const };
  if (!r2.success) unstable = { kind: "refused", before: back, after: r2.error };
  else {
    const listing2 = renderLineListing(again.doc());
    if (docText(again.doc()) !== docText(doc)) unstable = { kind: "text", before: listing, after: listing2 };
    else if (listing2 !== listing) unstable = { kind: "markdown", before: listing, after: listing2 };
  }

  const replaceFailures: { line: number; text: string; error?: string }[] = [];
  const expected = plainJSON(doc);
  const count = buildLineMap(doc).length;
  for (const [line, text] of numberedLines(doc)) {
    if (line < BASE_LINES || line >= count) continue;
    const hr = headlessHarness(doc);
    const rr = replaceLine(hr.ctx(), { markup: text, format: "md", line });
    if (!rr.success) replaceFailures.push({ line, text, error: rr.error });
    else if (JSON.stringify(plainJSON(hr.doc())) !== JSON.stringify(expected)) replaceFailures.push({ line, text });
  }
  return { kind: "written", doc, lost, unstable, replaceFailures };
}

export interface Figures {
  examples: number;
  internal: Example[];
  refused: Example[];
  wordsLost: { example: Example; lost: string[] }[];
  unstable: { example: Example; kind: string; before: string; after: string }[];
  replaceFailures: { example: Example; failures: { line: number; text: string; error?: string }[] }[];
  outcomes: Map<Example, Outcome>;
}

export function measureCorpus(examples: Example[] = commonmarkExamples()): Figures {
  const f: Figures = { examples: examples.length, internal: [], refused: [], wordsLost: [], unstable: [], replaceFailures: [], outcomes: new Map() };
  for (const example of examples) {
    const o = runExample(example);
    f.outcomes.set(example, o);
    if (o.kind === "internal") f.internal.push(example);
    else if (o.kind === "refused") f.refused.push(example);
    else {
      if (o.lost.length) f.wordsLost.push({ example, lost: o.lost });
      if (o.unstable) f.unstable.push({ example, ...o.unstable });
      if (o.replaceFailures.length) f.replaceFailures.push({ example, failures: o.replaceFailures });
    }
  }
  return f;
}

export function summary(f: Figures): string {
  const bySection = (list: { section: string }[]) => {
    const m = new Map<string, number>();
    for (const e of list) m.set(e.section, (m.get(e.section) ?? 0) + 1);
    return [...m].map(([s, n]) => `${s} ${n}`).join(", ");
  };
  const kinds = (k: string) => f.unstable.filter((u) => u.kind === k).length;
  return [
    `examples ${f.examples}`,
    `internal errors ${f.internal.length}: ${f.internal.map((e) => e.number).join(" ")}`,
    `refused ${f.refused.length}: ${f.refused.map((e) => e.number).join(" ")}`,
    `words lost ${f.wordsLost.length}: ${f.wordsLost.map((w) => `${w.example.number}[${w.lost.join(",")}]`).join(" ")}`,
    `unstable ${f.unstable.length} of ${f.examples - f.internal.length - f.refused.length} (markdown ${kinds("markdown")}, text ${kinds("text")}, refused ${kinds("refused")}): ${bySection(f.unstable.map((u) => u.example))}`,
    `replace_line unchanged failures ${f.replaceFailures.length} (refused ${f.replaceFailures.filter((r) => r.failures.some((x) => x.error)).length}): ${bySection(f.replaceFailures.map((r) => r.example))}`,
  ].join("\n");
}
