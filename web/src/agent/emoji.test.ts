import { describe, expect, it } from "vitest";
import { isValidEmoji } from "./emoji";

describe("isValidEmoji", () => {
  it.each([
    ["😀", true],
    ["❤️", true],
    ["🇫🇷", true],
    ["1️⃣", true],
    ["#⃣", true],
    ["👍🏽", true],
    ["👩🏽‍🚀", true],
    ["👨‍👩‍👧‍👦", true],
    ["🧑🏿‍🤝‍🧑🏻", true],
    ["🏳️‍🌈", true],
    ["🇫", false],
    ["", false],
    ["ab", false],
    ["😀😀", false],
    ["🇫🇷🇩🇪", false],
    ["1", false],
    ["😀 ", false],
    ["‍😀", false],
  ])("%j is %s", (value, expected) => {
    expect(isValidEmoji(value)).toBe(expected);
  });
});
