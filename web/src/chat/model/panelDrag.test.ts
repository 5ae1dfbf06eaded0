import { describe, expect, it } from "vitest";
import { dragWidth, startPanelDrag } from "./panelDrag";

function harness(startWidth = 500, startX = 100) {
  const frames: (() => void)[] = [];
  const applied: number[] = [];
  const committed: number[] = [];
  const drag = startPanelDrag({
    startX,
    startWidth,
    apply: (w) => applied.push(w),
    commit: (w) => committed.push(w),
    schedule: (run) => frames.push(run),
    cancel: (h) => {
      frames[h - 1] = () => {};
    },
  });
  const runFrames = () => frames.splice(0).forEach((f) => f());
  return { drag, applied, committed, runFrames, frames };
}

describe("chat panel drag", () => {
  it.each([
    { x: 100, width: 500, why: "no travel" },
    { x: 40, width: 560, why: "left widens" },
    { x: 250, width: 350, why: "right narrows" },
    { x: -1000, width: 800, why: "clamped to the widest" },
    { x: 1000, width: 300, why: "clamped to the narrowest" },
  ])("width at x=$x: $why", ({ x, width }) => {
    expect(dragWidth(500, 100, x)).toBe(width);
  });

  it("applies many moves of one frame once, with the last width", () => {
    const h = harness();
    for (const x of [90, 80, 70, 60]) h.drag.move(x);
    expect(h.frames).toHaveLength(1);
    expect(h.applied).toEqual([]);
    h.runFrames();
    expect(h.applied).toEqual([540]);
    h.drag.move(60);
    expect(h.frames).toHaveLength(0);
    h.drag.move(110);
    h.runFrames();
    expect(h.applied).toEqual([540, 490]);
    expect(h.committed).toEqual([]);
  });

  it("commits once on release, showing a width still waiting for its frame", () => {
    const h = harness();
    h.drag.move(0);
    h.drag.end();
    expect(h.applied).toEqual([600]);
    expect(h.committed).toEqual([600]);
    h.runFrames();
    h.drag.move(50);
    h.drag.end();
    expect(h.applied).toEqual([600]);
    expect(h.committed).toEqual([600]);
  });

  it("commits nothing when the width ends where it started", () => {
    const h = harness();
    h.drag.move(20);
    h.runFrames();
    h.drag.move(100);
    h.drag.end();
    expect(h.applied).toEqual([580, 500]);
    expect(h.committed).toEqual([]);
  });
});
