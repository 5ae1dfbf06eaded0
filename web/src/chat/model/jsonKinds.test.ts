import { describe, expect, it } from "vitest";
import { JSON_KIND_STYLE } from "./jsonKinds";

// WCAG relative luminance and contrast ratio.
const channel = (c: number) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const rgb = (hex: string) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const luminance = ([r, g, b]: number[]) => 0.2126 * channel(r / 255) + 0.7152 * channel(g / 255) + 0.0722 * channel(b / 255);
const contrast = (a: number[], b: number[]) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};
// The badge's background: its colour at 0x18 alpha over the page.
const tint = (c: number[], page: number[]) => c.map((v, i) => Math.round(v * (0x18 / 255) + page[i] * (1 - 0x18 / 255)));

describe("JSON kind colours", () => {
  it("light-theme text reaches 4.5:1 on white and on its badge tint", () => {
    const white = [255, 255, 255];
    for (const [kind, s] of Object.entries(JSON_KIND_STYLE)) {
      const c = rgb(s.light);
      expect(contrast(c, white), kind).toBeGreaterThanOrEqual(4.5);
      expect(contrast(c, tint(c, white)), kind).toBeGreaterThanOrEqual(4.5);
    }
  });
});
