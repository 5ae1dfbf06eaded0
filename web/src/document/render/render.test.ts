import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { htmlToContent } from "../convert/htmlToContent";
import { markdownToHtml } from "../convert/markdownToHtml";
import { docSchema } from "../schema";
import { b } from "../testing/builders";
import { blockToHTML, toJSONText } from "./html";
import { blockToMarkdown } from "./markdown";

const CID = "0b5c3f55-5a1e-4c8e-9d3e-2f4a1b6c7d8e";

describe("Markdown and HTML renderings", () => {
  const cases: [string, ReturnType<typeof b.p>, string, string][] = [
    ["nested marks: longer run outermost", b.p(b.strong("bold ", b.em("both"))), "**bold *both***", "<p><strong>bold <em>both</em></strong></p>"],
    ["equal runs follow declaration order", b.p(b.strong(b.em("x"))), "***x***", "<p><em><strong>x</strong></em></p>"],
    [
      "comment",
      b.p("a ", b.comment({ commentId: CID }, "word")),
      `a ==word==[^comment-${CID}]`,
      `<p>a <span class="comment" data-comment-id="${CID}">word</span></p>`,
    ],
    [
      "link with title",
      b.p(b.a({ href: "https://x.io/a", title: "T" }, "text")),
      '[text](https://x.io/a "T")',
      '<p><a href="https:&#x2F;&#x2F;x.io&#x2F;a" title="T">text</a></p>',
    ],
    ["link, blank title", b.p(b.a({ href: "h", title: " " }, "t")), "[t](h)", '<p><a href="h">t</a></p>'],
    [
      "highlight, strike, code, underline",
      b.p(b.hl("h"), b.s("s"), b.code("c"), b.u("u")),
      "==h==~~s~~`c`u",
      "<p><mark>h</mark><s>s</s><code>c</code><u>u</u></p>",
    ],
    ["escaping and hard break", b.p("a< b>&\"'/`=", b.br(), "c"), "a\\< b>&\"'/\\`=<br>c", "<p>a&lt; b&gt;&amp;&quot;&#39;&#x2F;&#x60;&#x3D;<br>c</p>"],
    ["title", b.t("My ", b.em("doc")), "# My *doc*", "<h1>My <em>doc</em></h1>"],
    ["heading drops marks in HTML", b.h2("Sub ", b.strong("x")), "### Sub **x**", "<h3>Sub x</h3>"],
    ["hr", b.hr(), "---", "<hr>"],
    ["code block", b.pre({ language: "js" }, "a < b\nc"), "```js\na < b\nc\n```", '<pre>\n  <code data-lang="js">a &lt; b\n  c</code>\n</pre>'],
    ["code block without language", b.pre("x"), "```\nx\n```", "<pre>\n  <code>x</code>\n</pre>"],
    [
      "image with title and alt",
      b.img({ alt: "A", title: "T" }),
      '![A](https://img.example/a.png "T")',
      '<img src="https:&#x2F;&#x2F;img.example&#x2F;a.png" alt="A" title="T">',
    ],
    [
      "image without alt keeps its title",
      b.img({ title: "T" }),
      '![](https://img.example/a.png "T")',
      '<img src="https:&#x2F;&#x2F;img.example&#x2F;a.png" alt="">',
    ],
    ["blockquote writes every child", b.bq(b.p("a"), b.p("b")), "> a\n> \n> b", "<blockquote>\n  <p>a</p>\n  <p>b</p>\n</blockquote>"],
    ["prompt", b.prompt({ title: "P" }, b.p("x")), "> x", '<div class="prompt">\n  <p>x</p>\n</div>'],
    ["prompt writes every child", b.prompt({ title: "P" }, b.p("x"), b.p("y")), "> x\n> \n> y", '<div class="prompt">\n  <p>x</p>\n  <p>y</p>\n</div>'],
    [
      "ordered list numbered from its start",
      b.ol({ order: 5 }, b.li(b.p("a")), b.li(b.p("b"), b.ul(b.li(b.p("c"))))),
      "5. a\n6. b\n   - c",
      '<ol start="5">\n  <li><p>a</p></li>\n  <li><p>b</p>\n    <ul>\n      <li><p>c</p></li>\n    </ul>\n  </li>\n</ol>',
    ],
    [
      "checkbox items",
      b.ul(b.li(b.cbx(), b.p("done")), b.li(b.cb(), b.p("todo"), b.ul(b.li(b.p("sub"))))),
      "- [x] done\n- [ ] todo\n  - sub",
      '<ul>\n  <li><input type="checkbox" checked><p>done</p></li>\n  <li><input type="checkbox"><p>todo</p>\n    <ul>\n      <li><p>sub</p></li>\n    </ul>\n  </li>\n</ul>',
    ],
    [
      "an item's further paragraphs, with the nested list",
      b.ul(b.li(b.p("a"), b.p("more"), b.p("and more"), b.ol(b.li(b.p("n"))))),
      "- a\n\n  more\n\n  and more\n  1. n",
      '<ul>\n  <li><p>a</p>\n    <p>more</p>\n    <p>and more</p>\n    <ol start="1">\n      <li><p>n</p></li>\n    </ol>\n  </li>\n</ul>',
    ],
    [
      "a checked item's further paragraph",
      b.ul(b.li(b.cbx(), b.p("a"), b.p("b"))),
      "- [x] a\n\n  b",
      '<ul>\n  <li><input type="checkbox" checked><p>a</p>\n    <p>b</p>\n  </li>\n</ul>',
    ],
    ["a link of another scheme keeps only its text", b.p(b.a({ href: "javascript:alert(1)" }, "x"), b.a({ href: "file:///etc" }, "y")), "xy", "<p>xy</p>"],
    [
      "table: separator width from header text, multi-block cell",
      b.table(b.tr(b.th(b.p("Name")), b.th(b.p(""))), b.tr(b.td(b.p("a"), b.p("b")), b.td(b.p("c")))),
      "| Name |  |\n| ---- | - |\n| a b | c |",
      "<table>\n  <tr>\n    <th><p>Name</p></th>\n    <th><p></p></th>\n  </tr>\n  <tr>\n    <td>\n      <p>a</p>\n      <p>b</p>\n    </td>\n    <td><p>c</p></td>\n  </tr>\n</table>",
    ],
  ];
  it.each(cases)("%s", (_name, node, md, html) => {
    expect(blockToMarkdown(node)).toBe(md);
    expect(blockToHTML(node)).toBe(html);
  });

  it("joins document blocks with a line feed (Markdown) and a blank line (HTML)", () => {
    const doc = b.doc(b.t("T"), b.p("a"));
    expect(blockToMarkdown(doc)).toBe("# T\na");
    expect(blockToHTML(doc)).toBe("<h1>T</h1>\n\n<p>a</p>");
    expect(JSON.parse(toJSONText(doc))).toEqual(doc.toJSON());
    expect(toJSONText(doc)).not.toContain("\n");
  });

  it("reads an item's every child back from its Markdown", () => {
    const list = b.ul(b.li(b.cb(), b.p("a"), b.p("more ", b.strong("text")), b.ul(b.li(b.p("n"), b.p("n2")))), b.li(b.p("b")));
    expect(htmlToContent(markdownToHtml(blockToMarkdown(list)), docSchema, false).map((n) => n.toJSON())).toEqual([list.toJSON()]);
  });

  // Each is written so that Markdown reads it back as the same run; the
  // round trip is checked as well as the text.
  it.each([
    ["white space at a mark's edge goes outside it", b.p(b.strong("bold "), "text"), "**bold** text", b.p(b.strong("bold"), " text")],
    ["white space at a block's edge is kept as a reference", b.p("  two spaces "), "&#32; two spaces&#32;"],
    ["code spans longer than the backticks inside, padded at a backtick", b.p(b.code("``x`"), " ", b.code("a")), "``` ``x` ``` `a`"],
    ["a fence longer than any inside the code", b.pre("```\nx\n````"), "`````\n```\nx\n````\n`````"],
    [
      "link address with parentheses, title with a quote",
      b.p(b.a({ href: "https://x.io/a_(b)", title: 'say "hi"' }, "t")),
      '[t](<https://x.io/a_(b)> "say \\"hi\\"")',
    ],
    ["image description and address escaped", b.img({ alt: "a [b]", src: "https://img.example/a b.png" }), "![a \\[b\\]](<https://img.example/a b.png>)"],
    ["a heading ending in hashes", b.h1("C#"), "## C\\#"],
    ["'!' before a link", b.p("wow!", b.a({ href: "https://x.io" }, "x")), "wow\\![x](https://x.io)"],
    ["highlight marks and literal doubled equals", b.p("a == b ", b.hl("h")), "a \\== b ==h=="],
  ] as [string, PMNode, string, PMNode?][])("%s", (_name, node, md, readBack = node) => {
    expect(blockToMarkdown(node)).toBe(md);
    const plain = (n: PMNode) => JSON.parse(JSON.stringify(n.toJSON(), (k, v) => (k === "publicId" ? undefined : v)));
    expect(htmlToContent(markdownToHtml(md), docSchema, false).map(plain)).toEqual([plain(readBack)]);
  });

  it("refuses a spell-check mark in both renderings", () => {
    const p = b.p(b.spell("teh"));
    expect(() => blockToMarkdown(p)).toThrow("Unsupported mark type: spellCheck");
    expect(() => blockToHTML(p)).toThrow("Unsupported mark type: spellCheck");
  });

  it("does not read its own highlight and comment HTML back", () => {
    expect(() => htmlToContent(blockToHTML(b.p(b.hl("h"))), docSchema, false)).toThrow("Unsupported HTML element: <mark>.");
    expect(() => htmlToContent(blockToHTML(b.p(b.comment({ commentId: CID }, "w"))), docSchema, false)).toThrow(
      "<span> elements are only supported with classes: comment-mark, highlight-*, spell-check",
    );
  });
});
