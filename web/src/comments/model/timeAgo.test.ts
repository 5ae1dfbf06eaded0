import { describe, expect, it } from "vitest";
import { timeAgo } from "./timeAgo";

const NOW = new Date("2026-03-31T12:00:00Z");
const ago = (secs: number) => new Date(NOW.getTime() - secs * 1000).toISOString();

describe("time since a comment", () => {
  it.each([
    [0, "0 secs ago"],
    [59, "59 secs ago"],
    [60, "1 min ago"],
    [3599, "59 min ago"],
    [3600, "1 hours ago"],
    [86399, "23 hours ago"],
    [86400, "1 days ago"],
    [30 * 86400 - 1, "29 days ago"],
    [-30, "0 secs ago"],
  ])("%i seconds: %s", (secs, text) => {
    expect(timeAgo(ago(secs), NOW)).toBe(text);
  });

  it("gives the local date after 30 days, and nothing for a broken timestamp", () => {
    expect(timeAgo(ago(30 * 86400), NOW)).toBe(new Date(ago(30 * 86400)).toLocaleDateString());
    expect(timeAgo("not a date", NOW)).toBe("");
  });
});
