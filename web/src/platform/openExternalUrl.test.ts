// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { openExternalUrl } from "./openExternalUrl";

afterEach(() => {
  delete window.__TESSEL__;
  vi.restoreAllMocks();
});

describe("openExternalUrl", () => {
  it("in the desktop shell calls open_url and passes its failure text on unchanged", async () => {
    const invoke = vi.fn(async () => null);
    window.__TESSEL__ = { invoke, listen: () => () => {}, emit: () => {} };
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await openExternalUrl("https://example.org/a?b=c");
    expect(invoke).toHaveBeenCalledWith("open_url", { url: "https://example.org/a?b=c" });
    expect(open).not.toHaveBeenCalled();

    invoke.mockRejectedValueOnce("Failed to open URL: xdg-open exited with status 4");
    await expect(openExternalUrl("nope:")).rejects.toBe("Failed to open URL: xdg-open exited with status 4");
  });

  it("in a plain browser opens a new tab", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await openExternalUrl("mailto:someone@example.org");
    expect(open).toHaveBeenCalledWith("mailto:someone@example.org", "_blank");
  });
});
