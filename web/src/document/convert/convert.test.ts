import type { Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { commentSchema, docSchema } from "../schema";
import { b } from "../testing/builders";
import { htmlToContent, supportedElements } from "./htmlToContent";
import { markdownToHtml } from "./markdownToHtml";

const CID = "0b5c3f55-5a1e-4c8e-9d3e-2f4a1b6c7d8e";
const SUPPORTED = "a, b, blockquote, br, code, div, em, h1, h2, h3, h4, hr, i, img, input, li, ol, p, pre, s, span, strong, table, td, th, tr, u, ul";

/** JSON without the random heading ids. */
function plain(nodes: readonly PMNode[]): unknown {
  return JSON.parse(
    JSON.stringify(
      nodes.map((n) => n.toJSON()),
      (k, v) => (k === "publicId" ? undefined : v),
    ),
  );
}

const fromMd = (md: string, firstLine = false) => htmlToContent(markdownToHtml(md), docSchema, firstLine);

describe("Markdown to HTML", () => {
  it.each([
    ["para one\n\npara two", "<p>para one</p><p>para two</p>"],
    ["# T\n\n##### five\n\n###### six", "<h1>T</h1><h4>five</h4><h4>six</h4>"],
    ["> # quoted\n\n- # item", "<blockquote><h2>quoted</h2></blockquote><ul><li><h2>item</h2></li></ul>"],
    ["&mdash; &amp;copy; &#42; &nope; AT&T", "<p>&mdash; &amp;copy; * &nope; AT&amp;T</p>"],
    ["> a\n>> b", "<blockquote><p>a</p><blockquote><p>b</p></blockquote></blockquote>"],
    ["***\n\n_ _ _", "<hr><hr>"],
    ["* a\n+ b", "<ul><li>a</li></ul><ul><li>b</li></ul>"],
    ["3. a\n4. b", '<ol start="3"><li>a</li><li>b</li></ol>'],
    ["1. a", "<ol><li>a</li></ol>"],
    ["1. a\n  - b\n    1. c\n2. d", "<ol><li>a<ul><li>b<ol><li>c</li></ol></li></ul></li><li>d</li></ol>"],
    ["10. a\n  b", '<ol start="10"><li>a b</li></ol>'],
    ["- [x] done\n- [ ] todo", '<ul><li><input type="checkbox" disabled checked="">done</li><li><input type="checkbox" disabled>todo</li></ul>'],
    ["```py\nx < 1\n```", '<pre><code data-lang="py">x &lt; 1</code></pre>'],
    ["    four\n\tand tab", "<pre><code>four\nand tab</code></pre>"],
    [
      "| a | b |\n| :-- | --: |\n| wide colspan=2 ||\n| c | d |",
      '<table><tr><th>a</th><th>b</th></tr><tr><td colspan="2">wide</td></tr><tr><td>c</td><td>d</td></tr></table>',
    ],
    ["| only | header |", "<table><tr><th>only</th><th>header</th></tr></table>"],
    [
      "*e* _e_ **s** __s__ ~~d~~ ==h== `c`",
      '<p><em>e</em> <em>e</em> <strong>s</strong> <strong>s</strong> <s>d</s> <span class="highlight">h</span> <code>c</code></p>',
    ],
    [
      `[t](https://u "ti") [t](https://u 'q') ![al](i.png "tt")`,
      '<p><a href="https://u" title="ti">t</a> <a href="https://u" title="q">t</a> <img src="i.png" alt="al" title="tt"></p>',
    ],
    ["go https://x.io/a?b=1 or www.x.io", '<p>go <a href="https://x.io/a?b=1">https://x.io/a?b=1</a> or www.x.io</p>'],
    ["a<br>b<br/>c<br />d", "<p>a<br>b<br>c<br>d</p>"],
    ["$x$ $$z$$", "<p><equation-inline>x</equation-inline> <equation-block>z</equation-block></p>"],
    // Escaped brackets, not TeX: our writer escapes every bracket in text.
    ["\\(y\\) \\[w\\]", "<p>(y) [w]</p>"],
    ["from $5 to $10", "<p>from $5 to $10</p>"],
    ["\\*lit\\* \\# \\<x\\> & 'q\"", "<p>*lit* # &lt;x&gt; &amp; &#39;q&quot;</p>"],
    ["<div>raw</div>", "<p>&lt;div&gt;raw&lt;/div&gt;</p>"],
    [`==w==[^comment-${CID}]`, `<p><span class="comment-mark" data-comment-id="${CID}">w</span></p>`],
  ])("%j", (md, html) => {
    expect(markdownToHtml(md)).toBe(html);
  });
});

describe("Markdown through HTML to content", () => {
  it.each([
    ["# New title", true, [b.t("New title")]],
    ["Hello", true, [b.p("Hello")]],
    ["## Heading", false, [b.h1("Heading")]],
    ["#### Deep", false, [b.h3("Deep")]],
    ["- [x] done", false, [b.ul(b.li(b.cbx(), b.p("done")))]],
    ["![a](https://img.example/a.png)", false, [b.img({ alt: "a", loaded: false })]],
    ["- a\n  1. b", false, [b.ul(b.li(b.p("a"), b.ol(b.li(b.p("b")))))]],
    ["> q\n>\n> r", false, [b.bq(b.p("q"), b.p("r"))]],
    ["```\n```", false, [b.pre()]],
    ["| a | b |\n| --- | --- |\n| x colspan=2 ||", false, [b.table(b.tr(b.th(b.p("a")), b.th(b.p("b"))), b.tr(b.td({ colspan: 2 }, b.p("x"))))]],
    ["|  | b |", false, [b.table(b.tr(b.th(b.p()), b.th(b.p("b"))))]],
    [`**a ==w==[^comment-${CID}]**`, false, [b.p(b.strong("a ", b.comment({ commentId: CID }, "w")))]],
    ["##### Note", false, [b.h3("Note")]],
    [">", false, [b.bq(b.p())]],
    ["> # Quote title", false, [b.bq(b.h1("Quote title"))]],
    ["&mdash; &copy; &amp;", false, [b.p("\u2014 \u00a9 &")]],
    // An image is a block here: the sentence is split around it, nothing dropped.
    ["Build ![passing](https://img.example/b.svg) now", false, [b.p("Build "), b.img({ src: "https://img.example/b.svg", alt: "passing" }), b.p(" now")]],
    ["[![badge](https://img.example/b.svg)](https://ci.example)", false, [b.img({ src: "https://img.example/b.svg", alt: "badge" })]],
    ["## ![logo](https://img.example/l.png) Name", false, [b.h1(), b.img({ src: "https://img.example/l.png", alt: "logo" }), b.p(" Name")]],
    ["- a ![i](https://img.example/i.png) b", false, [b.ul(b.li(b.p("a "))), b.img({ src: "https://img.example/i.png", alt: "i" }), b.p(" b")]],
    ["| x ![i](https://img.example/i.png) |", false, [b.table(b.tr(b.th(b.p("x "), b.img({ src: "https://img.example/i.png", alt: "i" }))))]],
  ] as [string, boolean, PMNode[]][])("%j", (md, firstLine, expected) => {
    expect(plain(fromMd(md, firstLine))).toEqual(plain(expected));
  });

  it("gives new headings fresh ids", () => {
    const [h] = fromMd("## Heading");
    expect(h.attrs.publicId).toMatch(/^[1-9a-np-z]{13}$/);
  });

  it.each([
    [
      "$x$",
      "Unsupported HTML element: <equation-inline>. Math is not supported: write the formula as inline code (`x^2`) or as text, escaping each dollar sign as \\$.",
    ],
    [
      "a\n\n# Title",
      "No nodes can be a title (h1) except the first node in the document (which is the title). Found title at position 1. Write a heading as ## (or ###, ####), or write the title at line 0.",
    ],
  ])("refuses %j", (md, message) => {
    expect(() => fromMd(md, true)).toThrow(message);
  });

  it("applies the title rule by mode", () => {
    expect(() => fromMd("- item", true)).toThrow("The first node must be title (h1), heading (h2, h3, h4), or paragraph (p). Got: bulletList");
    expect(() => fromMd("# Heading", false)).toThrow("Found title at position 0");
    expect(htmlToContent("<h1>x</h1><h1>y</h1>", commentSchema, false)).toHaveLength(2);
  });
});

describe("HTML subset to content", () => {
  it("derives the supported element list from the schema", () => {
    expect(supportedElements(docSchema).join(", ")).toBe(SUPPORTED);
  });

  it.each([
    ["<div>x</div>", '<div> elements are only supported with class="prompt"'],
    ['<input type="text">', '<input> elements are only supported with type="checkbox"'],
    ['<p><span class="bold">x</span></p>', "<span> elements are only supported with classes: comment-mark, highlight-*, spell-check"],
    ["<mark>x</mark>", `Unsupported HTML element: <mark>. Supported elements are: ${SUPPORTED}`],
    ['<p><span class="highlight-amber">x</span></p>', "Invalid color: amber"],
  ])("refuses %j", (html, message) => {
    expect(() => htmlToContent(html, docSchema, false)).toThrow(message);
  });

  it.each([
    ["inline white space kept, block white space and comments dropped", "<p>a <em> </em>b</p>\n<!-- x -->\n<hr>", [b.p("a ", b.em(" "), "b"), b.hr()]],
    ["top-level inline runs become paragraphs", "text <b>bold</b><hr>tail", [b.p("text ", b.strong("bold")), b.hr(), b.p("tail")]],
    ["lone image paragraph only at the top level", '<p><img src="local://d/i"></p>', [b.img({ src: "local://d/i", loaded: true })]],
    [
      "list item: first checkbox in front; a paragraph after the nested list follows the item",
      '<ul><li>a<input type="checkbox" checked="true"><ol><li>b</li></ol><p>kept</p></li><li></li></ul>',
      [b.ul(b.li(b.cbx(), b.p("a"), b.ol(b.li(b.p("b"))))), b.p("kept"), b.ul(b.li(b.p()))],
    ],
    [
      "list item: blocks it cannot hold follow it in order, and an ordered list keeps counting",
      "<ol><li><p>a</p><p>a2</p><pre><code>x</code></pre><blockquote><p>q</p></blockquote><ul><li>n</li></ul></li><li>b</li></ol>",
      [b.ol(b.li(b.p("a"), b.p("a2"))), b.pre("x"), b.bq(b.p("q")), b.ul(b.li(b.p("n"))), b.ol({ order: 2 }, b.li(b.p("b")))],
    ],
    [
      "nested item: its extra blocks rise to right after the outer item",
      "<ul><li>a<ul><li>b<h2>H</h2></li></ul></li><li>c</li></ul>",
      [b.ul(b.li(b.p("a"), b.ul(b.li(b.p("b"))))), b.h1("H"), b.ul(b.li(b.p("c")))],
    ],
    ["an item holding only a quote becomes the quote", "<ul><li><blockquote><p>q</p></blockquote></li></ul>", [b.bq(b.p("q"))]],
    [
      "a checkbox before a list gets its paragraph",
      '<ul><li><input type="checkbox"><ul><li>n</li></ul></li></ul>',
      [b.ul(b.li(b.cb(), b.p(), b.ul(b.li(b.p("n")))))],
    ],
    ["unchecked box for checked=false", '<ul><li><input type="checkbox" checked="false">x</li></ul>', [b.ul(b.li(b.cb(), b.p("x")))]],
    [
      "cells: empty, inline, blocks; tbody is transparent",
      "<table><tbody><tr><th></th><td>a <b>b</b></td><td><p>c</p><p>d</p></td></tr></tbody></table>",
      [b.table(b.tr(b.th(b.p()), b.td(b.p("a ", b.strong("b"))), b.td(b.p("c"), b.p("d"))))],
    ],
    ["prompt with data-title", '<div class="prompt" data-title="Ask">hi</div>', [b.prompt({ title: "Ask" }, b.p("hi"))]],
    ["code block text without marks", '<pre><code data-lang="ts">let <b>x</b>\n= 1</code></pre>', [b.pre({ language: "ts" }, "let x\n= 1")]],
    ["ordered list start", '<ol start="7"><li>x</li></ol>', [b.ol({ order: 7 }, b.li(b.p("x")))]],
    [
      "mark spans and links",
      `<p><span class="comment-mark" data-comment-id="${CID}">c</span><span class="highlight-green">g</span><span class="highlight">y</span><a href="h" title="t">l</a><a>no</a></p>`,
      [b.p(b.comment({ commentId: CID }, "c"), b.hl({ color: "green" }, "g"), b.hl("y"), b.a({ href: "h", title: "t" }, "l"), "no")],
    ],
    [
      "link addresses: only http, https, mailto, app and relative ones stay links",
      '<p><a href="https://x.example">a</a><a href="MAILTO:me@x.example">b</a><a href="/doc/abc">c</a><a href="app://localhost/">d</a>' +
        '<a href="javascript:alert(1)">e</a><a href=" java\tscript:alert(1)">f</a><a href="file:///etc/passwd">g</a><a href="data:text/html,x">h</a></p>',
      [
        b.p(
          b.a({ href: "https://x.example" }, "a"),
          b.a({ href: "MAILTO:me@x.example" }, "b"),
          b.a({ href: "/doc/abc" }, "c"),
          b.a({ href: "app://localhost/" }, "d"),
          "efgh",
        ),
      ],
    ],
  ] as [string, string, PMNode[]][])("%s", (_name, html, expected) => {
    expect(plain(htmlToContent(html, docSchema, false))).toEqual(plain(expected));
  });

  it("drops a javascript: link written in Markdown, keeping its text", () => {
    expect(plain(fromMd("[click](javascript:alert(1)) and [ok](https://x.example)"))).toEqual(
      plain([b.p("click and ", b.a({ href: "https://x.example" }, "ok"))]),
    );
  });
});
