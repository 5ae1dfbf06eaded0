// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { placeOpeningCaret } from "./firstCaret";
import { doc, makeEditor, p, title, type TestEditor } from "./testing/harness";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
  document.body.innerHTML = "";
});

describe("the caret a document opens with", () => {
  it("sits in the empty title of a new document, focused", () => {
    ed = makeEditor(doc(title(""), p()));
    expect(placeOpeningCaret(ed.view, document.body)).toBe(true);
    expect(ed.view.state.selection.from).toBe(1);
    expect(ed.view.state.selection.$from.parent.type.name).toBe("title");
    expect(ed.view.hasFocus()).toBe(true);
  });

  it("is taken from the button that created the document", () => {
    ed = makeEditor(doc(title(""), p()));
    const button = document.body.appendChild(document.createElement("button"));
    button.focus();
    expect(placeOpeningCaret(ed.view, button)).toBe(true);
    expect(ed.view.hasFocus()).toBe(true);
  });

  it("is left alone in a titled document", () => {
    ed = makeEditor(doc(title("Plan"), p("text")));
    const before = ed.view.state.selection.from;
    expect(placeOpeningCaret(ed.view, document.body)).toBe(false);
    expect(ed.view.state.selection.from).toBe(before);
  });

  it("does not take the focus from a field the user is in", () => {
    ed = makeEditor(doc(title(""), p()));
    const input = document.body.appendChild(document.createElement("input"));
    input.focus();
    expect(placeOpeningCaret(ed.view, input)).toBe(false);
    expect(document.activeElement).toBe(input);
  });
});
