import { describe, expect, it } from "vitest";
import { type KeyInfo, shortcutFor } from "./shortcuts";

const key = (k: Partial<KeyInfo> & { key: string }): KeyInfo => ({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, focus: "other", ...k });

describe("keyboard shortcuts", () => {
  it.each([
    [key({ key: "Backspace" }), "swallow"],
    [key({ key: "Backspace", focus: "input" }), null],
    [key({ key: "Backspace", focus: "editor" }), null],
    [key({ key: "{", code: "BracketLeft", ctrlKey: true, shiftKey: true }), "previous-tab"],
    [key({ key: "}", code: "BracketRight", ctrlKey: true, shiftKey: true }), "next-tab"],
    [key({ key: "[", code: "BracketLeft", ctrlKey: true }), "back"],
    [key({ key: "]", code: "BracketRight", ctrlKey: true }), "forward"],
    [key({ key: "ArrowLeft", ctrlKey: true }), "back"],
    [key({ key: "ArrowLeft", ctrlKey: true, focus: "editor" }), null],
    [key({ key: "ArrowRight", ctrlKey: true, focus: "input" }), null],
    [key({ key: "=", code: "Equal", ctrlKey: true }), "create"],
    [key({ key: "=", code: "Equal", ctrlKey: true, repeat: true }), "swallow"],
    [key({ key: "w", ctrlKey: true }), "close-tab"],
    [key({ key: "w" }), null],
    [key({ key: "w", ctrlKey: true, altKey: true }), null],
    [key({ key: "=", metaKey: true }), null],
  ])("%j -> %s", (k, action) => expect(shortcutFor(k)).toBe(action));
});
