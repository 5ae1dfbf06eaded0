// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ExportDialog } from "./ExportDialog";

afterEach(cleanup);

describe("ExportDialog", () => {
  it("asks with comments off, exports with the choice and says what it wrote", async () => {
    const run = vi.fn(async () => "Saved “Plan.md” with the text and no comments.");
    render(<ExportDialog isOpen onClose={() => {}} run={run} />);
    const box = screen.getByRole("checkbox", { name: "Include comments as footnotes" }) as HTMLInputElement;
    expect(box.checked).toBe(false);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Export" })));
    expect(run).toHaveBeenCalledWith({ includeComments: false });
    expect(screen.getByRole("status").textContent).toBe("Saved “Plan.md” with the text and no comments.");
  });

  it("passes comments when ticked, and closes without a word when the save was cancelled", async () => {
    const run = vi.fn(async () => null);
    const onClose = vi.fn();
    render(<ExportDialog isOpen onClose={onClose} run={run} />);
    fireEvent.click(screen.getByRole("checkbox", { name: "Include comments as footnotes" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Export" })));
    expect(run).toHaveBeenCalledWith({ includeComments: true });
    expect(onClose).toHaveBeenCalled();
  });
});
