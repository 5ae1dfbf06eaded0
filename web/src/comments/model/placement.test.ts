import { describe, expect, it } from "vitest";
import { fallbackHeight, HIDDEN_TOP, narrowShift, placeThreads } from "./placement";

// Each case: threads as [id, anchorTop, height], the active id, and the expected tops.
const cases: { name: string; threads: [string, number, number][]; active: string | null; tops: Record<string, number> }[] = [
  {
    name: "threads at their anchors when there is room",
    threads: [
      ["a", 100, 50],
      ["b", 300, 50],
    ],
    active: null,
    tops: { a: 100, b: 300 },
  },
  { name: "the first thread starts no higher than 20", threads: [["a", 5, 50]], active: null, tops: { a: 20 } },
  {
    name: "two anchors on one line stack 12 apart",
    threads: [
      ["a", 200, 80],
      ["b", 200, 60],
    ],
    active: null,
    tops: { a: 200, b: 292 },
  },
  {
    name: "a thread whose anchor is not in the text is hidden and takes no room",
    threads: [
      ["a", 100, 80],
      ["x", 0, 500],
      ["b", 150, 60],
    ],
    active: null,
    tops: { a: 100, x: HIDDEN_TOP, b: 192 },
  },
  {
    name: "activating the lower of two on one line keeps it at its anchor and pushes the upper up",
    threads: [
      ["a", 200, 80],
      ["b", 200, 60],
    ],
    active: "b",
    tops: { a: 108, b: 200 },
  },
  {
    name: "an upper thread already clear of the active one stays at its anchor",
    threads: [
      ["a", 50, 40],
      ["b", 200, 60],
    ],
    active: "b",
    tops: { a: 50, b: 200 },
  },
  {
    name: "threads below the active one are pushed down",
    threads: [
      ["a", 100, 200],
      ["b", 120, 50],
      ["c", 500, 50],
    ],
    active: "a",
    tops: { a: 100, b: 312, c: 500 },
  },
  {
    name: "the push runs through a chain above the active one",
    threads: [
      ["a", 300, 50],
      ["b", 300, 50],
      ["c", 300, 50],
    ],
    active: "c",
    tops: { a: 176, b: 238, c: 300 },
  },
];

describe("comment panel placement", () => {
  it.each(cases)("$name", ({ threads, active, tops }) => {
    const byId = new Map(threads.map(([id, anchor, height]) => [id, { anchor, height }]));
    const placed = placeThreads({
      ids: threads.map((t) => t[0]),
      activeId: active,
      anchorTop: (id) => byId.get(id)!.anchor,
      height: (id) => byId.get(id)!.height,
    });
    expect(Object.fromEntries(placed)).toEqual(tops);
  });

  it.each([
    [0, false, 100],
    [1, false, 100],
    [3, false, 160],
    [1, true, 180],
    [4, true, 420],
  ])("a widget not drawn yet with %i records (active %s) counts %i pixels", (records, active, height) => {
    expect(fallbackHeight(records, active)).toBe(height);
  });

  it.each([
    [1200, 1200, 1300, 0],
    [765, 765, 1000, -241],
    [700, 700, 600, 94],
  ])("area %i wide, right edge %i, widget right %i: shift %i", (width, right, widgetRight, shift) => {
    expect(narrowShift(width, right, widgetRight)).toBe(shift);
  });
});
