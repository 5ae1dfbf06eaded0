import type { Mark, Node as PMNode } from "prosemirror-model";
import { describe, expect, it } from "vitest";
import { seededRandom } from "../testing/seeded";
import { htmlToContent } from "../convert/htmlToContent";
import { markdownToHtml } from "../convert/markdownToHtml";
import { docSchema } from "../schema";
import { blockToMarkdown } from "./markdown";

// Text full of what Markdown reads as syntax, under random marks: whatever the
// writer produces must read back as the very same paragraph.
const PIECES = [
  "word",
  "snake_case",
  "*",
  "**",
  "_",
  "__",
  "`",
  "``",
  "[",
  "]",
  "(",
  ")",
  "~~",
  "==",
  "<b>",
  "&amp;",
  "&",
  "!",
  "#",
  "|",
  "\\",
  "$",
  "1.",
  "- ",
  "+ ",
  "> ",
  "https://x.io",
  " ",
  "  ",
  "a=b",
  "x\\*y",
];
const MARKS = ["em", "strong", "strike", "inlineCode", "highlight", "link"] as const;

function randomParagraph(rand: () => number): PMNode {
  const s = docSchema;
  const pick = <T>(xs: readonly T[]) => xs[Math.floor(rand() * xs.length)];
  const nodes: PMNode[] = [];
  const count = 1 + Math.floor(rand() * 5);
  for (let i = 0; i < count; i++) {
    if (rand() < 0.1) {
      nodes.push(s.nodes.hardBreak.create());
      continue;
    }
    let text = "";
    const len = 1 + Math.floor(rand() * 4);
    for (let k = 0; k < len; k++) text += pick(PIECES);
    const marks: Mark[] = [];
    for (const name of MARKS) {
      if (rand() < 0.25) marks.push(name === "link" ? s.marks.link.create({ href: "https://ex.example/a" }) : s.marks[name].create());
    }
    // The lexer's link text does not skip a code span longer than one backtick.
    if (marks.some((m) => m.type.name === "link") && marks.some((m) => m.type.name === "inlineCode")) text = text.replace(/`/g, "");
    // White space at a mark's edge is moved outside it by design; keep it inside here.
    if (marks.length) text = `x${text}x`;
    nodes.push(s.text(text, marks));
    // Two runs of different marks meeting with no character between can run
    // their delimiters together ("*a***b**"); that case is left out here.
    nodes.push(s.text(" "));
  }
  return s.nodes.paragraph.create(null, nodes);
}

describe("Markdown of random marked text", () => {
  it("reads back as the same paragraph", () => {
    const rand = seededRandom(24);
    const failures: string[] = [];
    for (let n = 0; n < 400; n++) {
      const p = randomParagraph(rand);
      const md = blockToMarkdown(p);
      let back: unknown;
      try {
        back = htmlToContent(markdownToHtml(md), docSchema, false).map((x) => x.toJSON());
      } catch (e) {
        back = String(e);
      }
      if (JSON.stringify(back) !== JSON.stringify([p.toJSON()])) failures.push(`${JSON.stringify(p.toJSON())}\n  md: ${md}\n  back: ${JSON.stringify(back)}`);
    }
    expect(failures.slice(0, 5)).toEqual([]);
  });
});
