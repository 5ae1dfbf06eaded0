import { describe, expect, it } from "vitest";
import { dropOutcome } from "./dropRefusal";

const facts = { claimed: false, hasFiles: false, inEditor: false, inTextField: false };

describe("an unclaimed drop", () => {
  it.each([
    ["files outside the editor are refused with the message", { hasFiles: true }, "refuse"],
    ["files on a text field outside the editor too", { hasFiles: true, inTextField: true }, "refuse"],
    ["a file the editor did not take is dropped without a message", { hasFiles: true, inEditor: true }, "block"],
    ["text dragged into an input lands there", { inTextField: true }, "leave"],
    ["text dragged within the editor is the editor's", { inEditor: true }, "leave"],
    ["a link dropped on the page does nothing", {}, "block"],
    ["a drop an element claimed is left alone", { claimed: true, hasFiles: true }, "leave"],
  ])("%s", (_n, over, outcome) => {
    expect(dropOutcome({ ...facts, ...over })).toBe(outcome);
  });
});
