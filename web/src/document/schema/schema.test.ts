// @vitest-environment jsdom
import { DOMParser, DOMSerializer, type Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { b } from "../testing/builders";
import { docSchema } from ".";

function parse(html: string): PMNode {
  const el = document.createElement("div");
  el.innerHTML = html;
  return DOMParser.fromSchema(docSchema).parseSlice(el).content.firstChild!;
}

function render(node: PMNode): string {
  const el = document.createElement("div");
  el.appendChild(DOMSerializer.fromSchema(docSchema).serializeNode(node));
  return el.innerHTML;
}

const marksOf = (html: string) => parse(`<p>${html}</p>`).firstChild!.marks.map((m) => (m.attrs.color ? `${m.type.name}:${m.attrs.color}` : m.type.name));

describe("schema parse rules (editor paste)", () => {
  it.each([
    ['<span class="highlight" data-highlight-color="#cee86a">x</span>', ["highlight:green"]],
    ['<span class="highlight" data-highlight-color="#ffbfb5">x</span>', ["highlight:red"]],
    ['<span class="highlight" data-highlight-color="#123456">x</span>', ["highlight:yellow"]],
    ['<span class="highlight-purple">x</span>', ["highlight:purple"]],
    ['<span class="highlight-yellow">x</span>', ["highlight:yellow"]],
    ['<span class="highlight-amber">x</span>', ["highlight:yellow"]],
    ['<span style="font-weight: 600">x</span>', ["strong"]],
    ['<b style="font-weight: normal">x</b>', []],
    ['<strong><span style="font-weight: 400">x</span></strong>', []],
    ['<em><span style="font-style: normal">x</span></em>', []],
    ['<span style="text-decoration: underline">x</span>', ["underline"]],
    ['<span style="text-decoration: line-through">x</span>', ["strike"]],
    ['<span class="spell-check" data-spell-check-rec="the">x</span>', ["spellCheck"]],
    ['<a href="h"><code>x</code></a>', ["inlineCode", "link"]],
  ])("%s", (html, marks) => {
    expect(marksOf(html)).toEqual(marks);
  });

  it("reads node attributes", () => {
    const img = parse('<img src="s.png" class="loading" alt="a" title="t" width="300" style="aspect-ratio: 1.5" data-image-id="i1">');
    expect(img.attrs).toEqual({ src: "s.png", loaded: false, alt: "a", title: "t", width: 300, aspectRatio: 1.5, imageId: "i1" });
    expect(parse('<h3 id="abc">x</h3>').attrs).toMatchObject({ level: 2, publicId: "abc" });
    expect(parse('<ol start="4"><li><p>x</p></li></ol>').attrs.order).toBe(4);
    expect(parse('<table><tr><td colspan="2" data-colwidth="100,120">x</td></tr></table>').firstChild!.firstChild!.attrs).toEqual({
      colspan: 2,
      rowspan: 1,
      colwidth: [100, 120],
    });
  });

  it("renders and reads back prompts and images", () => {
    const prompt = b.prompt({ title: "Brief" }, b.p("x"));
    expect(render(prompt)).toBe(
      '<div class="prompt"><span class="prompt-title prompt-title-start" contenteditable="false">&lt;Brief&gt;</span><div class="prompt-content"><p>x</p></div><span class="prompt-title prompt-title-end" contenteditable="false">&lt;/Brief&gt;</span></div>',
    );
    expect(parse(render(prompt)).eq(prompt)).toBe(true);
    const img = b.img({ alt: "a", width: 10, aspectRatio: "2", imageId: "i" });
    expect(render(img)).toBe('<img src="https://img.example/a.png" alt="a" width="10" class="loading" style="aspect-ratio: 2;" data-image-id="i">');
    expect(render(b.h2({ publicId: "abc" }, "x"))).toBe('<h3 id="abc">x</h3>');
  });
});
