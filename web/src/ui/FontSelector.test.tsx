// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { FontSelector } from "./FontSelector";
import { FONT_KEY, readStoredFont } from "./fonts";

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.head.querySelectorAll("link[data-font]").forEach((l) => l.remove());
});

describe("font selector", () => {
  it("opens through the global, stores and applies the choice, and releases the global when unmounted", () => {
    const { unmount } = render(<FontSelector />);
    expect(screen.queryByRole("button")).toBeNull();
    act(() => window.openFontSelector!());
    fireEvent.click(screen.getByRole("button", { name: "Open Sans" }));
    fireEvent.click(screen.getByRole("button", { name: /DM Sans/ }));
    expect(localStorage.getItem(FONT_KEY)).toBe("DM Sans");
    expect(document.body.style.fontFamily).toMatch(/^"DM Sans"/);
    expect(document.head.querySelectorAll('link[data-font="DM Sans"]')).toHaveLength(1);
    expect(screen.getByRole("button", { name: "DM Sans" }).getAttribute("aria-expanded")).toBe("false");
    unmount();
    expect(window.openFontSelector).toBeUndefined();
  });

  it("ignores a stored value that is not one of the fonts", () => {
    localStorage.setItem(FONT_KEY, "Comic Sans");
    expect(readStoredFont()).toBeNull();
  });
});
