import { describe, expect, it } from "vitest";
import { visibleRange } from "./VirtualList";

describe("visibleRange", () => {
  it.each([
    [
      { count: 10000, scrollTop: 0 },
      { first: 0, last: 18 },
    ],
    [
      { count: 10000, scrollTop: 60 * 5000 },
      { first: 4992, last: 5018 },
    ],
    [
      { count: 10000, scrollTop: 60 * 9995 },
      { first: 9987, last: 10000 },
    ],
    [
      { count: 3, scrollTop: 0 },
      { first: 0, last: 3 },
    ],
    [
      { count: 0, scrollTop: 0 },
      { first: 0, last: 0 },
    ],
  ])("%j draws %j", ({ count, scrollTop }, expected) => {
    expect(visibleRange(count, 60, scrollTop, 600, 8)).toEqual(expected);
  });
});
