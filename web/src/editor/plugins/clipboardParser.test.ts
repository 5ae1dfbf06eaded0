// @vitest-environment jsdom
import { DOMParser } from "prosemirror-model";
import { afterEach, describe, expect, it, vi } from "vitest";
import { docSchema } from "../../document";
import { IndexedDOMParser } from "./clipboardParser";

const parse = (parser: DOMParser, html: string) => {
  const dom = document.implementation.createHTMLDocument("").createElement("div");
  dom.innerHTML = html;
  return parser.parseSlice(dom).toJSON();
};

afterEach(() => vi.restoreAllMocks());

describe("clipboard parser", () => {
  // Every kind of rule: names with several rules (span, b), rules that refuse
  // (getAttrs false), context-bound cells, elements outside HTML and unknown tags.
  it.each([
    [
      "marks",
      '<p><span class="spell-check" data-spell-check-rec="x">a</span><code>c</code><a href="https://e.com">l</a><i>i</i><em>e</em><strong>s</strong><b>b</b><u>u</u><s>x</s></p>',
    ],
    [
      "spans",
      '<p><span class="highlight-amber">h</span><span class="comment-mark" data-comment-id="c1">m</span><span>plain</span><span style="font-weight:bold;font-style:italic">styled</span></p>',
    ],
    ["a refusing rule", '<b style="font-weight:normal"><p>not <b>bold</b> but <b style="font-weight: normal">this</b></p></b>'],
    [
      "blocks",
      '<h1>T</h1><h2 id="a">A</h2><h3 id="b">B</h3><h4 id="c">C</h4><blockquote><p>q</p></blockquote><hr><div class="prompt"><p>p</p></div><p>x<br>y</p>',
    ],
    ["code", '<pre data-lang="js"><code>let a = 1;\n  return a;</code></pre><pre><code data-lang="py">x = 1</code></pre>'],
    ["lists", '<ol start="3"><li>one<ul><li><input type="checkbox" checked>done</li><li><input type="checkbox">open</li></ul></li></ol>'],
    ["tables", '<table><tr><th colspan="2">h</th></tr><tr><td>a</td><td rowspan="2">b</td></tr></table><td>stray cell</td>'],
    [
      "other tags",
      '<section><article><font color="red">f</font><svg><text>vector</text></svg><img src="https://e.com/i.png" alt="i"><custom-tag>c</custom-tag></article></section>',
    ],
  ])("reads %s as the schema's own parser does", (_, html) => {
    expect(parse(IndexedDOMParser.fromSchema(docSchema), html)).toEqual(parse(DOMParser.fromSchema(docSchema), html));
  });

  it("tries only the rules an element's name allows", () => {
    const tried = new Set<string>();
    const matches = Element.prototype.matches;
    vi.spyOn(Element.prototype, "matches").mockImplementation(function (this: Element, selector: string) {
      tried.add(selector);
      return matches.call(this, selector);
    });
    parse(IndexedDOMParser.fromSchema(docSchema), "<ul><li>one <b>two</b></li></ul><p><span class='highlight-red'>x</span></p>");
    expect(tried.has("span.highlight-red")).toBe(true);
    for (const selector of tried) expect(selector).toMatch(/^(ul|li|b|p|span)\b/);
  });
});
