// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Dialog } from "./Dialog";

afterEach(cleanup);

function Page({ tick, onClose }: { tick: number; onClose: (tick: number) => void }) {
  return (
    <>
      <button>Opener</button>
      {/* A fresh onClose on every render, as callers write it. */}
      <Dialog isOpen title={`Share ${tick}`} onClose={() => onClose(tick)}>
        <input aria-label="Email" />
      </Dialog>
    </>
  );
}

describe("Dialog", () => {
  it("keeps the focus in its field when the page renders again, and Escape reaches the latest onClose", () => {
    const onClose = vi.fn();
    const { rerender } = render(<Page tick={1} onClose={onClose} />);
    expect(document.activeElement?.getAttribute("role")).toBe("dialog");
    const field = screen.getByLabelText("Email");
    field.focus();
    rerender(<Page tick={2} onClose={onClose} />);
    expect(document.activeElement).toBe(field);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(onClose).toHaveBeenCalledWith(2);
  });
});
