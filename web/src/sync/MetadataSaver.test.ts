import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MetadataSaver } from "./MetadataSaver";

function saver(permissions: string[] = ["document::admin", "document::edit", "document::view"]) {
  const log: string[] = [];
  const s = new MetadataSaver({
    updateLocalRecord: ({ title }) => void log.push(`local:${title}`),
    sendUpdate: async (body) => void log.push(`send:${JSON.stringify(body)}`),
    permissions: () => permissions,
    setWindowTitle: (t) => void log.push(`window:${t}`),
    baseTitle: "Tessel Docs",
    now: () => new Date("2026-01-02T03:04:05.000Z"),
  });
  return { s, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("MetadataSaver", () => {
  it("passes the title on 200 ms after typing stops and sends it 400 ms later", () => {
    const { s, log } = saver();
    s.titleChanged("P");
    vi.advanceTimersByTime(150);
    s.titleChanged("Plan");
    vi.advanceTimersByTime(199);
    expect(log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(["local:Plan"]);
    // A title passed on within 400 ms of the previous one replaces it unsent.
    vi.advanceTimersByTime(100);
    s.titleChanged("Plans");
    vi.advanceTimersByTime(200);
    expect(log).toEqual(["local:Plan", "local:Plans"]);
    vi.advanceTimersByTime(399);
    expect(log).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(["local:Plan", "local:Plans", "window:Plans - Tessel Docs", 'send:{"title":"Plans"}']);
  });

  it.each([
    [["document::admin", "document::edit"], ['send:{"updatedEditedAt":"2026-01-02T03:04:05.000Z"}']],
    [["document::edit", "document::view"], []],
  ])("reports the edit time 5 s after the last change only for admins (%j)", (permissions, expected) => {
    const { s, log } = saver(permissions);
    s.contentChanged();
    vi.advanceTimersByTime(4000);
    s.contentChanged();
    vi.advanceTimersByTime(4999);
    expect(log).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(log).toEqual(expected);
  });

  it("flush sends the waiting title and edit time at once, and nothing later", () => {
    const { s, log } = saver();
    s.titleChanged("Trip");
    s.contentChanged();
    s.flush();
    expect(log).toEqual(["local:Trip", "window:Trip - Tessel Docs", 'send:{"title":"Trip"}', 'send:{"updatedEditedAt":"2026-01-02T03:04:05.000Z"}']);
    vi.advanceTimersByTime(10000);
    expect(log).toHaveLength(4);
    const idle = saver();
    idle.s.flush();
    expect(idle.log).toEqual([]);
  });

  it("sendWaiting sends what waits and keeps following later changes", () => {
    const { s, log } = saver();
    s.titleChanged("Trip");
    s.contentChanged();
    s.sendWaiting();
    expect(log).toEqual(["local:Trip", "window:Trip - Tessel Docs", 'send:{"title":"Trip"}', 'send:{"updatedEditedAt":"2026-01-02T03:04:05.000Z"}']);
    s.sendWaiting();
    vi.advanceTimersByTime(10000);
    expect(log).toHaveLength(4);
    s.contentChanged();
    vi.advanceTimersByTime(5000);
    expect(log.slice(4)).toEqual(['send:{"updatedEditedAt":"2026-01-02T03:04:05.000Z"}']);
  });

  it("holds the edit time while typing (at most once a second) and the title until each is saved", async () => {
    vi.setSystemTime(new Date("2026-01-02T03:04:00.000Z"));
    const log: string[] = [];
    let refuse = false;
    const make = (permissions: string[]) =>
      new MetadataSaver({
        updateLocalRecord: () => {},
        sendUpdate: async (body) => {
          log.push(`send:${JSON.stringify(body)}`);
          if (refuse) throw new Error("offline");
        },
        hold: (u) => void log.push(`hold:${JSON.stringify(u)}`),
        release: (u) => void log.push(`release:${JSON.stringify(u)}`),
        permissions: () => permissions,
        setWindowTitle: () => {},
        baseTitle: "Tessel Docs",
      });
    const s = make(["document::admin"]);
    s.contentChanged();
    vi.advanceTimersByTime(600);
    s.contentChanged();
    vi.advanceTimersByTime(600);
    s.contentChanged();
    s.titleChanged("Trip");
    expect(log).toEqual([
      'hold:{"updatedEditedAt":"2026-01-02T03:04:00.000Z"}',
      'hold:{"updatedEditedAt":"2026-01-02T03:04:01.200Z"}',
      'hold:{"title":"Trip"}',
    ]);
    log.length = 0;
    await vi.advanceTimersByTimeAsync(5000);
    // What is sent is held with its own values until the request is answered.
    expect(log).toEqual([
      'hold:{"title":"Trip"}',
      'send:{"title":"Trip"}',
      'release:{"title":"Trip"}',
      'hold:{"updatedEditedAt":"2026-01-02T03:04:06.200Z"}',
      'send:{"updatedEditedAt":"2026-01-02T03:04:06.200Z"}',
      'release:{"updatedEditedAt":"2026-01-02T03:04:06.200Z"}',
    ]);
    // The next burst holds its first change at once; a refused send leaves it held.
    log.length = 0;
    refuse = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    s.contentChanged();
    await vi.advanceTimersByTimeAsync(5000);
    expect(log).toEqual([
      'hold:{"updatedEditedAt":"2026-01-02T03:04:06.200Z"}',
      'hold:{"updatedEditedAt":"2026-01-02T03:04:11.200Z"}',
      'send:{"updatedEditedAt":"2026-01-02T03:04:11.200Z"}',
    ]);

    // Without the right to record edit times, none is held.
    log.length = 0;
    make(["document::edit"]).contentChanged();
    expect(log).toEqual([]);
  });

  it("sends nothing after destroy", () => {
    const { s, log } = saver();
    s.titleChanged("x");
    s.contentChanged();
    s.destroy();
    vi.advanceTimersByTime(10000);
    expect(log).toEqual([]);
  });
});
