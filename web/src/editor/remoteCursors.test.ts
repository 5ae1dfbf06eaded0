// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { cursorColor, remoteCursorBuilder, remoteSelectionBuilder } from "./plugins/remoteCursors";

describe("remote cursors", () => {
  it.each([
    ["palette class", "uc-FF0000", "uc-FF0000", ""],
    ["hash colour outside the palette", "#12ab34", "uc-12AB34", "--uc: #12AB34"],
    ["class outside the palette keeps its digits", "uc-123456", "uc-123456", "--uc: #123456"],
    ["named colour", "red", "uc-FFA500", "--uc: #FFA500"],
    ["short hash", "#abc", "uc-FFA500", "--uc: #FFA500"],
    ["style injection", "#000000;background:url(x)", "uc-FFA500", "--uc: #FFA500"],
    ["missing", undefined, "uc-FFA500", "--uc: #FFA500"],
  ])("%s", (_n, color, cls, style) => {
    expect(cursorColor(color)).toEqual({ cls, style });
  });

  it("labels the caret with the name, or the client id when there is none", () => {
    expect(remoteCursorBuilder({ color: "uc-FF0000", name: "Ada" }, 7).textContent).toContain("Ada");
    const nameless = remoteCursorBuilder({ color: 42 }, 7);
    expect(nameless.textContent).toContain("User: 7");
    expect(nameless.className).toBe("remote-cursor uc-FFA500");
    expect(remoteSelectionBuilder({ color: "nope" }).class).toBe("remote-selection uc-FFA500");
  });

  it("tints a selection with the colour at 70%", () => {
    const css = readFileSync("src/editor/view/editor.css", "utf8");
    expect(css).toMatch(/\.remote-selection \{[^}]*var\(--uc[^)]*\) 70%, transparent\)/);
  });
});
