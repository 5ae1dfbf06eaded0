// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { installKeyboardExit, keyboardExitPlugin } from "./keyboardExit";
import { doc, makeEditor, p, title, type TestEditor } from "./testing/harness";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
  document.body.innerHTML = "";
});

describe("leaving the editor from the keyboard", () => {
  it("the behaviour takes Escape before the base keymap would select the parent node", () => {
    ed = makeEditor(doc(title("T"), p("x")));
    let left = 0;
    const plugin = keyboardExitPlugin(() => (left++, true));
    const handle = plugin.props.handleKeyDown!.bind(plugin);
    expect(handle(ed.view, new KeyboardEvent("keydown", { key: "Escape" }))).toBe(true);
    expect(handle(ed.view, new KeyboardEvent("keydown", { key: "Escape", ctrlKey: true }))).toBe(false);
    expect(left).toBe(1);
  });

  it("Escape moves the focus to the column; an Escape the editor used, or with a modifier, does not", () => {
    ed = makeEditor(doc(title("T"), p("x")));
    const column = document.body.appendChild(document.createElement("div"));
    const mount = ed.view.dom.parentElement!;
    const exit = installKeyboardExit(mount, () => column);
    const press = (init: KeyboardEventInit, used = false) => {
      ed!.view.focus();
      const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      if (used) e.preventDefault();
      ed!.view.dom.dispatchEvent(e);
      return document.activeElement === column;
    };
    expect([press({ key: "Escape" }, true), press({ key: "Escape", shiftKey: true }), press({ key: "Tab" }), press({ key: "Escape" })]).toEqual([
      false,
      false,
      false,
      true,
    ]);
    expect(column.getAttribute("tabindex")).toBe("-1");
    exit.destroy();
  });

  it("from the column, Tab and Shift+Tab step over the text to its neighbours", () => {
    const before = document.body.appendChild(document.createElement("button"));
    const column = document.body.appendChild(document.createElement("div"));
    ed = makeEditor(doc(title("T"), p("x")));
    const mount = ed.view.dom.parentElement!;
    column.appendChild(mount);
    const afterIt = column.appendChild(document.createElement("button"));
    // jsdom lays nothing out: every element counts as shown.
    for (const el of [before, afterIt]) Object.defineProperty(el, "getClientRects", { value: () => [{}] });
    installKeyboardExit(mount, () => column);
    const tab = (shiftKey: boolean) => {
      ed!.view.focus();
      ed!.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));
      column.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true }));
      return document.activeElement;
    };
    expect(tab(false)).toBe(afterIt);
    expect(tab(true)).toBe(before);
  });
});
