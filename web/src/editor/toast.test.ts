// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { showToast } from "./toast";

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("toast notices for screen readers", () => {
  it("puts an empty live region in place before its first text, then shows each notice for a while", () => {
    vi.useFakeTimers();
    showToast("Error loading image. Please try a different file.");
    const host = document.getElementById("editor-toast-host")!;
    expect(host.getAttribute("role")).toBe("status");
    expect(host.getAttribute("aria-live")).toBe("polite");
    expect(host.textContent).toBe("");
    vi.advanceTimersByTime(100);
    expect(host.textContent).toBe("Error loading image. Please try a different file.");
    // The region is known now: the next notice goes in at once, beside the first.
    showToast("Failed to upload image");
    expect([...host.children].map((c) => c.textContent)).toEqual(["Error loading image. Please try a different file.", "Failed to upload image"]);
    vi.advanceTimersByTime(4000);
    expect(host.textContent).toBe("");
    expect(document.getElementById("editor-toast-host")).toBe(host);
  });
});
