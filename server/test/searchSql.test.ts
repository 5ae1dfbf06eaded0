import assert from "node:assert/strict";
import { test } from "node:test";
import { highlight } from "../src/routes/searchSql.ts";

test("marks words starting with a query word, in a window of at most 32 words around the first", () => {
  const long = Array.from({ length: 50 }, (_, i) => `w${i}`).join(" ");
  const cases: Array<[string, string, string, string]> = [
    ["case and prefix", "The Project analysis is due.", "pro ANA", "The <b>Project</b> <b>analysis</b> is due."],
    ["middle of a word is no match", "reproject it", "pro", "reproject it"],
    ["punctuation stays", "Plans: ship, then rest!", "sh", "Plans: <b>ship</b>, then rest!"],
    ["window as late as the text allows", long, "w40", Array.from({ length: 32 }, (_, i) => (i === 22 ? "<b>w40</b>" : `w${i + 18}`)).join(" ")],
    ["window starts at the first match", long, "w5", Array.from({ length: 32 }, (_, i) => (i === 0 ? "<b>w5</b>" : `w${i + 5}`)).join(" ")],
  ];
  for (const [name, text, q, expected] of cases) assert.equal(highlight(text, q, "<b>", "</b>"), expected, name);
});
