import { describe, expect, it } from "vitest";
import { createBarGesture } from "./barGesture";

describe("a press on the tab bar", () => {
  it("a double click maximises without starting a drag in between", () => {
    const g = createBarGesture();
    const seen = [g.down(10, 10, 1), g.move(11, 10, true)];
    g.up();
    seen.push(g.down(10, 10, 2), g.move(40, 10, true));
    expect(seen).toEqual(["none", "none", "maximise", "none"]);
  });

  it("drags once the held pointer has moved, once", () => {
    const g = createBarGesture(4);
    expect([g.down(0, 0, 1), g.move(2, 2, true), g.move(5, 0, true), g.move(9, 0, true)]).toEqual(["none", "none", "drag", "none"]);
  });

  it("a move after release or a triple click does nothing", () => {
    const g = createBarGesture();
    g.down(0, 0, 1);
    g.up();
    expect(g.move(50, 0, true)).toBe("none");
    g.down(0, 0, 1);
    expect(g.move(50, 0, false)).toBe("none");
    expect(g.down(0, 0, 3)).toBe("none");
  });
});
