// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { Menu } from "./Menu";

afterEach(cleanup);

function Page() {
  return (
    <>
      <p>Outside</p>
      <Menu button="…" buttonLabel="Options">
        {(close) => (
          <>
            <input aria-label="Name" />
            <button onClick={close}>Done</button>
          </>
        )}
      </Menu>
    </>
  );
}

const panel = () => screen.queryByRole("menu");

describe("Menu", () => {
  it.each([
    ["a press outside", () => fireEvent.mouseDown(screen.getByText("Outside"))],
    ["Escape", () => fireEvent.keyDown(screen.getByLabelText("Name"), { key: "Escape" })],
    ["its own close", () => fireEvent.click(screen.getByText("Done"))],
  ])("closes on %s and stays open on a press inside", (_name, dismiss) => {
    render(<Page />);
    fireEvent.click(screen.getByLabelText("Options"));
    fireEvent.mouseDown(screen.getByLabelText("Name"));
    expect(panel()).not.toBeNull();
    dismiss();
    expect(panel()).toBeNull();
  });
});

describe("Menu from the keyboard", () => {
  function Items() {
    return (
      <Menu button="…" buttonLabel="Document menu">
        {(close) => (
          <>
            <button role="menuitem" onClick={close}>
              Download
            </button>
            <button role="menuitem" disabled>
              Delete
            </button>
            <button role="menuitem" onClick={close}>
              Sign out
            </button>
          </>
        )}
      </Menu>
    );
  }

  it("opens on its first item, goes round the enabled items and gives the focus back on Escape", () => {
    render(<Items />);
    const button = screen.getByLabelText("Document menu");
    fireEvent.keyDown(button, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Download");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Sign out");
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toBe("Download");
    fireEvent.keyDown(document.activeElement!, { key: "End" });
    expect(document.activeElement?.textContent).toBe("Sign out");
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
