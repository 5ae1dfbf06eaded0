// Compares two Markdown parsers, used out of the box, on the constructs the
// agent's Markdown must support, and their speed on a long text. This is how
// the parser behind markdownToHtml was chosen; run: npx tsx bench/documentMarkdownParsers.ts
import MarkdownIt from "markdown-it";
import { Marked } from "marked";
import { markdownToHtml } from "../src/document";

const marked = new Marked({ gfm: true });
const mdit = new MarkdownIt({ linkify: true });

const SAMPLES: [string, string][] = [
  ["paragraphs", "one\n\ntwo"],
  ["headings 1-6", "# a\n\n###### f"],
  ["nested quote", "> a\n>> b"],
  ["rules", "---\n\n* * *\n\n___"],
  ["bullets", "- a\n* b\n+ c"],
  ["ordered start", "3. a\n4. b"],
  ["task items", "- [x] done\n- [ ] todo"],
  ["fence + lang", "```js\nx < 1\n```"],
  ["indented code", "    code"],
  ["pipe table without separator", "| a | b |\n| c | d |"],
  ["table with colspan", "| a | b |\n| --- | --- |\n| wide colspan=2 ||"],
  ["em / strong / strike", "*e* _e_ **s** __s__ ~~d~~"],
  ["highlight", "==mark=="],
  ["code span", "`c`"],
  ["link with title", "[t](https://u 'q')"],
  ["image with title", '![a](i.png "t")'],
  ["bare URL", "see https://x.io/a"],
  ["<br> forms", "a<br>b<br/>c<br />d"],
  ["math", "$x$ and \\(y\\) and $$z$$"],
  ["escapes", "\\*lit\\*"],
  ["two-space nesting under 1.", "1. a\n  - b"],
];

for (const [name, md] of SAMPLES) {
  console.log(`\n## ${name}: ${JSON.stringify(md)}`);
  console.log(`  marked     : ${(marked.parse(md) as string).trim().replace(/\n/g, "⏎")}`);
  console.log(`  markdown-it: ${mdit.render(md).trim().replace(/\n/g, "⏎")}`);
  console.log(`  ours       : ${markdownToHtml(md)}`);
}

const long = Array.from(
  { length: 2000 },
  (_, i) =>
    `## Part ${i}\n\nSome *text* with **bold**, a [link](https://x.io/${i}) and \`code\`.\n\n- item ${i}\n- item ${i + 1}\n\n| a | b |\n| --- | --- |\n| ${i} | x |\n`,
).join("\n");
function cpu(fn: () => void): number {
  fn();
  const u0 = process.cpuUsage();
  for (let i = 0; i < 5; i++) fn();
  const u = process.cpuUsage(u0);
  return (u.user + u.system) / 1000 / 5;
}
console.log(`\nlong text (${long.length} chars), CPU ms per parse:`);
console.log(`  marked      ${cpu(() => marked.parse(long)).toFixed(1)}`);
console.log(`  markdown-it ${cpu(() => mdit.render(long)).toFixed(1)}`);
console.log(`  ours (marked + extensions + own emitter) ${cpu(() => markdownToHtml(long)).toFixed(1)}`);

// CommonMark compliance out of the box: each parser's HTML for the 652
// examples against the reference HTML (white space between tags and the
// form of empty elements ignored).
const { tests } = (await import("commonmark-spec")).default as { tests: { markdown: string; html: string }[] };
const norm = (html: string) =>
  html
    .replace(/\s*\/>/g, ">")
    .replace(/>\s+</g, "><")
    .trim();
const strict = new Marked({ gfm: false });
const mditStrict = new MarkdownIt("commonmark");
let markedOk = 0;
let mditOk = 0;
for (const t of tests) {
  const md = t.markdown.replace(/→/g, "\t");
  const want = norm(t.html.replace(/→/g, "\t"));
  if (norm(strict.parse(md) as string) === want) markedOk++;
  if (norm(mditStrict.render(md)) === want) mditOk++;
}
console.log(`\nCommonMark examples rendered as the reference: marked ${markedOk}/${tests.length}, markdown-it ${mditOk}/${tests.length}`);
