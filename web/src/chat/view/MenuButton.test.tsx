// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MenuButton } from "./MenuButton";

afterEach(cleanup);

function setup() {
  const chosen = vi.fn();
  render(<MenuButton label="Model" items={["One", "Two", "Three"].map((k) => ({ key: k, content: k, onSelect: () => chosen(k) }))} />);
  return { chosen, button: screen.getByRole("button", { name: "Model" }) };
}

describe("chat menu button from the keyboard", () => {
  it("opens on its first item, moves round with the arrows, and chooses with Enter, giving the focus back", () => {
    const { chosen, button } = setup();
    fireEvent.click(button, { detail: 0 });
    const items = screen.getAllByRole("menuitem");
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[2]);
    fireEvent.keyDown(items[2], { key: "ArrowDown" });
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: "End" });
    fireEvent.keyDown(document.activeElement!, { key: "Enter" });
    expect(chosen).toHaveBeenCalledWith("Three");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it("Escape closes it with the focus back on the button; a pointer press leaves the focus alone", () => {
    const { button } = setup();
    fireEvent.click(button, { detail: 0 });
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(button);
    fireEvent.click(button, { detail: 1 });
    expect(screen.getByRole("menu")).toBeTruthy();
    expect(document.activeElement).not.toBe(screen.getAllByRole("menuitem")[0]);
  });
});
