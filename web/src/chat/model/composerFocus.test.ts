import { describe, expect, it } from "vitest";
import { createComposerFocus } from "./composerFocus";

describe("composer focus request", () => {
  it("waits for a composer that mounts after the request, and is used once", () => {
    const f = createComposerFocus();
    let focused = 0;
    f.request();
    const off = f.register(() => (focused++, true));
    expect(focused).toBe(1);
    expect(f.pending).toBe(false);
    off();
    f.register(() => (focused++, true));
    expect(focused).toBe(1);
  });

  it("stays pending while the composer cannot take focus, and a cancelled request is dropped", () => {
    const f = createComposerFocus();
    let enabled = false;
    let focused = 0;
    f.register(() => enabled && (focused++, true));
    f.request();
    expect(focused).toBe(0);
    expect(f.pending).toBe(true);
    f.cancel();
    enabled = true;
    f.register(() => (focused++, true));
    expect(focused).toBe(0);
  });
});
