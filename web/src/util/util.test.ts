import { describe, expect, it } from "vitest";
import { formatTimeAgo } from "./formatTimeAgo";
import { initialsOf } from "./initials";

const NOW = Date.parse("2026-06-01T12:00:00Z");
const ago = (ms: number) => formatTimeAgo(NOW - ms, NOW);
const S = 1000,
  M = 60 * S,
  H = 60 * M,
  D = 24 * H;

describe("formatTimeAgo", () => {
  it.each([
    [500, "0 secs ago"],
    [1 * S, "1 sec ago"],
    [61 * S, "1 min ago"],
    [90 * S, "1 min ago"],
    [2 * H, "2 hours ago"],
    [3 * D, "3 days ago"],
    [13 * D, "1 week ago"],
    [45 * D, "1 month ago"],
    [400 * D, "1 year ago"],
    [-5 * M, "0 secs ago"],
  ])("%d ms ago reads %j", (ms, text) => expect(ago(ms)).toBe(text));

  it("reads ISO texts and answers empty for a bad time", () => {
    expect(formatTimeAgo("2026-06-01T11:00:00Z", NOW)).toBe("1 hour ago");
    expect(formatTimeAgo("not a time", NOW)).toBe("");
  });
});

describe("initials", () => {
  it.each([
    ["ada.lovelace@x.org", "AL"],
    ["grace@x.org", "G"],
    ["grace-hopper", "GH"],
    ["alan_turing_x", "AT"],
    ["Alan Turing", "A"],
    ["", "?"],
    [".x@y", "X"],
  ])("%j -> %j", (name, expected) => expect(initialsOf(name)).toBe(expected));
});
