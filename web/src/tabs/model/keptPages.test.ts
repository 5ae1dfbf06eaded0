import { describe, expect, it } from "vitest";
import { keptPages, sameKept } from "./keptPages";

const limits = { hiddenPages: 2, hiddenBlocks: 20_000 };
const sizes: Record<string, number> = { a: 12_000, b: 10_000, c: 500, d: 500, big: 30_000 };
const run = (previous: string[], shown: string | null, open = Object.keys(sizes)) =>
  keptPages(previous, { shown, open: new Set(open), blocksOf: (id) => sizes[id] ?? 0, limits });

describe("keptPages", () => {
  it.each([
    // previous (most recent first), shown, open tabs, expected
    { why: "the shown page goes first, the rest keep their recency", previous: ["c", "d"], shown: "a", expected: ["a", "c", "d"] },
    { why: "switching back brings a kept page to the front", previous: ["b", "a"], shown: "a", expected: ["a", "b"] },
    { why: "beyond the page count the least recent goes", previous: ["c", "d", "a"], shown: "b", expected: ["b", "c", "d"] },
    { why: "beyond the block budget the least recent goes", previous: ["a", "b"], shown: "c", expected: ["c", "a"] },
    { why: "a page bigger than the whole budget is not kept hidden", previous: ["big"], shown: "c", expected: ["c"] },
    { why: "the shown page is kept whatever its size", previous: ["a", "b"], shown: "big", expected: ["big", "a"] },
    { why: "home keeps the pages hidden", previous: ["a", "c"], shown: null, expected: ["a", "c"] },
    { why: "an unknown size counts as nothing", previous: ["x", "y"], shown: "z", open: ["x", "y", "z"], expected: ["z", "x", "y"] },
    { why: "a closed tab's page goes", previous: ["a", "c", "d"], shown: "b", open: ["b", "d"], expected: ["b", "d"] },
    { why: "without tabs only the shown page lives", previous: ["a", "c"], shown: "d", open: [], expected: ["d"] },
    { why: "the shown page need not be a tab (yet)", previous: ["c"], shown: "new", open: ["c"], expected: ["new", "c"] },
  ])("$why", ({ previous, shown, open, expected }) => {
    expect(run(previous, shown, open)).toEqual(expected);
  });

  it("never brings back a page it dropped", () => {
    let kept: string[] = [];
    for (const shown of ["a", "b", "c", "d"]) kept = run(kept, shown);
    expect(kept).toEqual(["d", "c", "b"]);
    // Home hides the shown page too, so it counts against the budget.
    kept = run(kept, null);
    expect(kept).toEqual(["d", "c"]);
    expect(run(kept, "a")).toEqual(["a", "d", "c"]);
  });

  it("compares kept lists by ids and order", () => {
    expect(sameKept(["a", "b"], ["a", "b"])).toBe(true);
    expect(sameKept(["a", "b"], ["b", "a"])).toBe(false);
    expect(sameKept(["a"], ["a", "b"])).toBe(false);
  });
});
