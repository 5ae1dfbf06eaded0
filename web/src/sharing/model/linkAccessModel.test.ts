import { describe, expect, it } from "vitest";
import { createLinkAccessModel } from "./linkAccessModel";

function service() {
  const calls: { body: { viewAccess: string; editAccess: string }; answer: (ok: boolean) => void }[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const send = (body: { viewAccess: string; editAccess: string }) =>
    new Promise<boolean>((resolve) => {
      inFlight++;
      maxInFlight = Math.max(maxInFlight, inFlight);
      calls.push({ body, answer: (ok) => (inFlight--, resolve(ok)) });
    });
  return { calls, send, maxInFlight: () => maxInFlight };
}
const tick = () => new Promise((r) => setTimeout(r, 0));
const off = { view: false, edit: false };

describe("link access switches", () => {
  it("a quick on-off sends both in order, one at a time, and ends where the user left it", async () => {
    const svc = service();
    const m = createLinkAccessModel(off, svc.send);
    m.press("view", true);
    m.press("view", false);
    expect(m.getSnapshot()).toEqual(off);
    svc.calls[0].answer(true);
    await tick();
    expect(svc.calls.map((c) => c.body.viewAccess)).toEqual(["anyone_with_link", "private"]);
    svc.calls[1].answer(true);
    await m.settled();
    expect(svc.maxInFlight()).toBe(1);
    expect(m.getSnapshot()).toEqual(off);
  });

  it("a failure returns to what the service confirmed last, not to the screen of the moment", async () => {
    const svc = service();
    const m = createLinkAccessModel(off, svc.send);
    m.press("view", true);
    svc.calls[0].answer(true);
    await tick();
    m.press("edit", true);
    m.press("view", false);
    svc.calls[1].answer(false);
    await m.settled();
    expect(m.getSnapshot()).toEqual({ view: true, edit: false });
    expect(svc.calls).toHaveLength(2);
  });

  it("turning edit on turns view on; turning view off sends both as private", async () => {
    const svc = service();
    const saved: unknown[] = [];
    const m = createLinkAccessModel(off, svc.send, (b) => saved.push(b));
    m.press("edit", true);
    svc.calls[0].answer(true);
    await tick();
    m.press("view", false);
    svc.calls[1].answer(true);
    await m.settled();
    expect(saved).toEqual([
      { viewAccess: "anyone_with_link", editAccess: "anyone_with_link" },
      { viewAccess: "private", editAccess: "private" },
    ]);
  });
});
