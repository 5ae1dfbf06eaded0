import { describe, expect, it } from "vitest";
import { buildCatalogue, CATEGORIES, unicodeVersion } from "./emojiCatalogue.mjs";

// Entries shaped like emojibase-data/en/data.json, trimmed to what matters.
const data = [
  { label: "red heart", hexcode: "2764", emoji: "\u2764\uFE0F", type: 0, order: 155, group: 0, version: 0.6 },
  { label: "grinning face", hexcode: "1F600", emoji: "\u{1F600}", type: 1, order: 1, group: 0, version: 1 },
  {
    label: "thumbs up",
    hexcode: "1F44D",
    emoji: "\u{1F44D}\uFE0F",
    type: 1,
    order: 353,
    group: 1,
    version: 0.6,
    skins: [
      { hexcode: "1F44D-1F3FB", emoji: "\u{1F44D}\u{1F3FB}", type: 1, version: 1 },
      { hexcode: "1F44D-1F3FF", emoji: "\u{1F44D}\u{1F3FF}", type: 1, version: 1 },
    ],
  },
  { label: "keycap: #", hexcode: "0023-FE0F-20E3", emoji: "#\uFE0F\u20E3", type: 1, order: 9000, group: 8, version: 0.6 },
  { label: "face in clouds", hexcode: "1F636-200D-1F32B-FE0F", emoji: "x", type: 1, order: 44, group: 0, version: 13.1 },
  { label: "light skin tone", hexcode: "1F3FB", emoji: "\u{1F3FB}", type: 1, order: 4000, group: 2, version: 1 },
  { label: "regional indicator A", hexcode: "1F1E6", emoji: "\u{1F1E6}", type: 1, order: 0, version: 0 },
  { label: "flag: Japan", hexcode: "1F1EF-1F1F5", emoji: "\u{1F1EF}\u{1F1F5}", type: 1, order: 9500, group: 9, version: 2 },
];
const shortcodes = { "1F600": ["grinning", "grinning_face"], "2764": ["heart", "red_heart"], "1F44D": ["+1", "thumbsup"] };

describe("emoji catalogue", () => {
  const catalogue = buildCatalogue(data, shortcodes);

  it("has every category in order, custom empty, components and bare indicators left out", () => {
    expect(Object.keys(catalogue)).toEqual(CATEGORIES);
    expect(catalogue.custom).toEqual([]);
    const all = Object.values(catalogue).flat();
    expect(all.map((e) => e.n[0])).not.toContain("light skin tone");
    expect(all.map((e) => e.n[0])).not.toContain("regional indicator A");
  });

  it("orders entries as the dataset does and writes fully qualified code points", () => {
    expect(catalogue.smileys_people).toEqual([
      { n: ["grinning face", "grinning"], u: "1f600", a: "8.0" },
      { n: ["face in clouds"], u: "1f636-200d-1f32b-fe0f", a: "13.1" },
      { n: ["red heart", "heart"], u: "2764-fe0f", a: "6.0" },
      {
        n: ["thumbs up", "+1", "thumbsup"],
        u: "1f44d",
        a: "6.0",
        v: ["1f44d-1f3fb", "1f44d-1f3ff"],
      },
    ]);
    expect(catalogue.symbols).toEqual([{ n: ["keycap: #"], u: "23-fe0f-20e3", a: "6.0" }]);
    expect(catalogue.flags).toEqual([{ n: ["flag: Japan"], u: "1f1ef-1f1f5", a: "8.0" }]);
  });

  it.each([
    [0.6, "6.0"],
    [0.7, "7.0"],
    [1, "8.0"],
    [3, "9.0"],
    [5, "10.0"],
    [11, "11.0"],
    [15.1, "15.1"],
  ])("emoji version %s is Unicode %s", (emoji, unicode) => {
    expect(unicodeVersion(emoji)).toBe(unicode);
  });

  it("refuses an entry without a usable version", () => {
    expect(() => unicodeVersion(undefined)).toThrow("Unknown emoji version: undefined");
  });
});
