// The view library's decoration sets are patched to hand decorations to a
// node's children in one pass over them sorted by start (it scanned them all
// once per child, quadratic on long documents). Built in any order, added to
// later, they must still hold every decoration, each at its own depth.
import { Decoration, DecorationSet } from "prosemirror-view";
import { describe, expect, it } from "vitest";
import { docSchema } from "../../document";
import { seededRandom } from "../../document/testing/seeded";

const N = docSchema.nodes;
const t = (s: string) => docSchema.text(s);
const p = (s: string) => N.paragraph.create(null, t(s));
const doc = N.doc.create(null, [
  N.title.create(null, t("Title")),
  p("first paragraph"),
  N.bulletList.create(null, [N.listItem.create(null, p("item one")), N.listItem.create(null, [p("item two"), p("more")])]),
  N.codeBlock.create(null, t("let x = 1;")),
  N.blockquote.create(null, p("quoted text")),
  p("last"),
]);

/** A few decorations of every kind in every text block, plus nodes, widgets and spans crossing blocks, shuffled. */
function decorations(seed: number): Decoration[] {
  const out: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (node.isTextblock) {
      const end = pos + node.nodeSize - 1;
      out.push(Decoration.inline(pos + 1, Math.min(end, pos + 3), { class: "a" }));
      out.push(Decoration.inline(pos + 2, end, { class: "b" }));
      out.push(Decoration.widget(pos + 1, () => document.createElement("span"), { key: `w${pos}` }));
    }
    if (!node.isText) out.push(Decoration.node(pos, pos + node.nodeSize, { class: "n" }));
  });
  out.push(Decoration.inline(3, doc.content.size - 3, { class: "across" }));
  const random = seededRandom(seed);
  for (let i = out.length - 1; i > 0; i--) {
    const j = random.int(i + 1);
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

const key = (d: Decoration) => `${d.from}-${d.to}-${JSON.stringify((d as unknown as { type: { attrs?: unknown } }).type.attrs ?? d.spec.key)}`;
const sorted = (ds: Decoration[]) => ds.map(key).sort();

describe("decoration sets over nested blocks", () => {
  it.each([1, 7, 42])("hold every decoration, however they were ordered (seed %i)", (seed) => {
    const all = decorations(seed);
    const set = DecorationSet.create(doc, [...all]);
    expect(sorted(set.find())).toEqual(sorted(all));
    // A range query sees exactly the decorations touching it, nested ones included.
    const from = 20,
      to = 45;
    expect(sorted(set.find(from, to))).toEqual(sorted(all.filter((d) => d.from <= to && d.to >= from)));
  });

  it("adds to an existing set in any order, and removes again", () => {
    const all = decorations(3);
    const half = Math.floor(all.length / 2);
    const set = DecorationSet.create(doc, all.slice(0, half)).add(doc, all.slice(half).reverse());
    expect(sorted(set.find())).toEqual(sorted(all));
    const removed = set.remove(all.filter((_, i) => i % 3 === 0));
    expect(sorted(removed.find())).toEqual(sorted(all.filter((_, i) => i % 3 !== 0)));
  });
});
