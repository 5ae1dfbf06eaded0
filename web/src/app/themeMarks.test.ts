import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// Only the style sheet decides how the white model mark shows on each theme.
describe("the model picker's mark", () => {
  it("is inverted in the light theme and left white in the dark one", () => {
    const css = readFileSync("src/chat/view/chat.css", "utf8");
    expect(css).toMatch(/:root:not\(\.dark\) \.chat-claude-mark \{[^}]*filter: invert\(1\)/);
    expect(css).not.toMatch(/:root\.dark \.chat-claude-mark \{[^}]*invert/);
  });
});
