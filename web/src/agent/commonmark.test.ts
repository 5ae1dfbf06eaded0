// @vitest-environment jsdom
import { beforeAll, describe, expect, it } from "vitest";
import { insertLine } from "./ops/insertLine";
import { base, commonmarkExamples, measureCorpus, summary, type Figures } from "./testing/commonmarkCorpus";
import { plainJSON, viewHarness } from "./testing/harness";

// What still changes when a read listing is written back whole, and why: the
// line model has no line for these, so the whole listing cannot show them.
const NOT_SHOWN: Record<string, (number | string)[]> = {
  // "- - foo": the outer item holds only a list; its nested item's line comes back as the outer item.
  "an item with no text of its own, holding only a nested list, has no line": [298, 299],
  // "[]()": blocks are set apart by blank lines, so an empty paragraph has no Markdown of its own
  // (replace_line with blank markup makes one, so line-by-line writing keeps it).
  "an empty paragraph has no Markdown of its own": [484, 487],
};

describe("the CommonMark examples and GFM tables through the agent's Markdown road", () => {
  const examples = commonmarkExamples();
  let figures: Figures;
  beforeAll(() => {
    figures = measureCorpus(examples);
  }, 120_000);

  it("writes every example without an internal error and without losing a word", () => {
    expect(examples.length).toBe(657);
    expect(
      figures.internal.map((e) => e.number),
      summary(figures),
    ).toEqual([]);
    expect(figures.wordsLost.map((w) => [w.example.number, w.lost])).toEqual([]);
    // What is refused is a level-1 heading below the title, with a message saying so.
    for (const e of figures.refused) expect((figures.outcomes.get(e) as { error: string }).error).toMatch(/title \(h1\)/);
  });

  it("reads back what it wrote, except where the line model cannot show a construct", () => {
    const allowed = new Set(Object.values(NOT_SHOWN).flat());
    const unexpected = figures.unstable.filter((u) => !allowed.has(u.example.number));
    expect(unexpected.map((u) => ({ n: u.example.number, md: u.example.markdown, before: u.before, after: u.after }))).toEqual([]);
  });

  it("leaves the document unchanged when any listed line is written back as read", () => {
    expect(figures.replaceFailures.map((r) => [r.example.number, r.failures])).toEqual([]);
  });

  it("gives the same document in view mode as headless", { timeout: 120_000 }, () => {
    const differ: (number | string)[] = [];
    for (const example of examples) {
      const outcome = figures.outcomes.get(example)!;
      const h = viewHarness(base());
      const r = insertLine(h.ctx(), { markup: example.markdown, format: "md", line: -1 });
      if (outcome.kind !== "written") {
        if (r.success) differ.push(example.number);
      } else if (!r.success || JSON.stringify(plainJSON(h.doc())) !== JSON.stringify(plainJSON(outcome.doc))) {
        differ.push(example.number);
      }
    }
    expect(differ).toEqual([]);
  });
});
