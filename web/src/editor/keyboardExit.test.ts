// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { installKeyboardExit } from "./keyboardExit";
import { doc, makeEditor, p, title, type TestEditor } from "./testing/harness";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
  document.body.innerHTML = "";
});

describe("leaving the editor from the keyboard", () => {
  it("Escape moves the focus to the column; an Escape the editor used, or with a modifier, does not", () => {
    ed = makeEditor(doc(title("T"), p("x")));
    const column = document.body.appendChild(document.createElement("div"));
    const mount = ed.view.dom.parentElement!;
    const off = installKeyboardExit(mount, () => column);
    const press = (init: KeyboardEventInit, used = false) => {
      ed!.view.focus();
      const e = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
      if (used) e.preventDefault();
      ed!.view.dom.dispatchEvent(e);
      return document.activeElement === column;
    };
    expect([press({ key: "Escape" }, true), press({ key: "Escape", shiftKey: true }), press({ key: "Tab" }), press({ key: "Escape" })]).toEqual([false, false, false, true]);
    expect(column.getAttribute("tabindex")).toBe("-1");
    off();
  });
});
