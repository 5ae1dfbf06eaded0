// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { b } from "../document/testing/builders";
import { renderLineListing } from "./lines/listing";
import { insertLine } from "./ops/insertLine";
import { replaceLine } from "./ops/replaceLine";
import { base, numberedLines } from "./testing/commonmarkCorpus";
import { harnesses, plainJSON } from "./testing/harness";

// What an everyday writer puts in a document: written as Markdown, it gives
// these blocks, reads back as these listing lines (after "0 | # Corpus" and
// "1 | Start"), and each listed line written back leaves the document as it is.
const CASES: [string, string, PMNode[], string[]][] = [
  [
    "an address keeps its line breaks",
    "Jane Doe  \n12 Main St\\\nSpringfield",
    [b.p("Jane Doe", b.br(), "12 Main St", b.br(), "Springfield")],
    ["2 | Jane Doe<br>12 Main St<br>Springfield"],
  ],
  [
    "an outline four levels deep",
    "- Plan\n  - Build\n    - Test\n      - Ship",
    [b.ul(b.li(b.p("Plan"), b.ul(b.li(b.p("Build"), b.ul(b.li(b.p("Test"), b.ul(b.li(b.p("Ship")))))))))],
    ["2 | - Plan", "3 |   - Build", "4 |     - Test", "5 |       - Ship"],
  ],
  [
    "numbered steps with code between go on counting",
    "1. Install\n\n```sh\nnpm ci\n```\n\n2. Run\n3. Check",
    [b.ol(b.li(b.p("Install"))), b.pre({ language: "sh" }, "npm ci"), b.ol({ order: 2 }, b.li(b.p("Run")), b.li(b.p("Check")))],
    ["2 | 1. Install", "  | ```sh", "3 | npm ci", "  | ```", "4 | 2. Run", "5 | 3. Check"],
  ],
  [
    "an item with a second paragraph shows it under its line",
    "7. First\n\n   more about it\n8. Second",
    [b.ol({ order: 7 }, b.li(b.p("First"), b.p("more about it")), b.li(b.p("Second")))],
    ["2 | 7. First", "2 | ", "2 |   more about it", "3 | 8. Second"],
  ],
  [
    "code with comment lines and a fence inside",
    "````py\n# comment\n```\nx = 1\n\n````",
    [b.pre({ language: "py" }, "# comment\n```\nx = 1\n")],
    ["  | ````py", "2 | # comment", "3 | ```", "4 | x = 1", "5 | ", "  | ````"],
  ],
  [
    "escaped characters stay literal",
    "\\*not bold\\*, 5 \\* 3, snake_case, \\_x\\_, \\[x\\] and \\<br/> and AT&T &amp;copy; \\$5",
    [b.p("*not bold*, 5 * 3, snake_case, _x_, [x] and <br/> and AT&T &copy; $5")],
    ["2 | \\*not bold\\*, 5 \\* 3, snake_case, \\_x\\_, \\[x\\] and \\<br/> and AT&T \\&copy; \\$5"],
  ],
  [
    "text that would open a block is escaped at the start",
    "1984\\. A year\n\n\\# not a heading\n\n\\> not a quote\n\n\\- not an item",
    [b.p("1984. A year"), b.p("# not a heading"), b.p("> not a quote"), b.p("- not an item")],
    ["2 | 1984\\. A year", "3 | \\# not a heading", "4 | \\> not a quote", "5 | \\- not an item"],
  ],
  [
    "emphasis inside a word, code holding a backtick, a bare address",
    "un*believ*able `` a`b `` see https://x.example/a",
    [b.p("un", b.em("believ"), "able ", b.code("a`b"), " see ", b.a({ href: "https://x.example/a" }, "https://x.example/a"))],
    ["2 | un*believ*able ``a`b`` see [https\\://x.example/a](https://x.example/a)"],
  ],
  [
    "a link whose address has a space and whose title has quotes",
    '[spec](<https://x.example/a b> "say \\"hi\\"")',
    [b.p(b.a({ href: "https://x.example/a b", title: 'say "hi"' }, "spec"))],
    ['2 | [spec](<https://x.example/a b> "say \\"hi\\"")'],
  ],
  [
    "character references and a deep heading",
    "&copy; 2024 &mdash; done\n\n###### Notes",
    [b.p("\u00a9 2024 \u2014 done"), b.h3("Notes")],
    ["2 | \u00a9 2024 \u2014 done", "3 | #### Notes"],
  ],
  [
    "a table with an escaped pipe and no outer pipes",
    "a \\| b | c\n--- | ---\n`x\\|y` | 2",
    [b.table(b.tr(b.th(b.p("a | b")), b.th(b.p("c"))), b.tr(b.td(b.p(b.code("x|y"))), b.td(b.p("2"))))],
    ["2 | | a \\| b | c |", "2 | | ------ | - |", "3 | | `x\\|y` | 2 |"],
  ],
];

describe.each(["view", "headless"] as const)("everyday Markdown, %s mode", (mode) => {
  it.each(CASES)("%s", (_name, markdown, blocks, listing) => {
    const h = harnesses[mode](base());
    expect(insertLine(h.ctx(), { markup: markdown, format: "md", line: -1 })).toEqual({ success: true });
    const doc = h.doc();
    expect(plainJSON(doc)).toEqual(plainJSON(b.doc(b.t("Corpus"), b.p("Start"), ...blocks)));
    expect(renderLineListing(doc).split("\n").slice(2)).toEqual(listing);
    for (const [line, text] of numberedLines(doc)) {
      const again = harnesses[mode](doc);
      expect(replaceLine(again.ctx(), { markup: text, format: "md", line }), `line ${line}`).toEqual({ success: true });
      expect(plainJSON(again.doc()), `line ${line}: ${text}`).toEqual(plainJSON(doc));
    }
  });
});
