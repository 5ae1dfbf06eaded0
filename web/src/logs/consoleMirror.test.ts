import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ServiceRequestOptions } from "../service/serviceRequest";
import { installConsoleMirror, type ConsoleMirror } from "./consoleMirror";

let sent: { url: string; body: any }[];
let fakeConsole: Console;
let mirror: ConsoleMirror;
let warnSpy: ReturnType<typeof vi.fn>;
const store = new Map<string, string>();

beforeEach(() => {
  vi.useFakeTimers();
  sent = [];
  store.clear();
  warnSpy = vi.fn();
  fakeConsole = { log: vi.fn(), info: vi.fn(), warn: warnSpy, error: vi.fn(), debug: vi.fn(), trace: vi.fn() } as unknown as Console;
  mirror = installConsoleMirror({
    console: fakeConsole,
    request: async (url: string, o: ServiceRequestOptions) => sent.push({ url, body: o.body }),
    sessionStorage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) },
  });
});
afterEach(() => {
  mirror.uninstall();
  vi.useRealTimers();
});

describe("console mirror", () => {
  it("sends a single entry after 5 seconds, calling the original first", () => {
    fakeConsole.warn("careful", { a: 1 });
    expect(warnSpy).toHaveBeenCalledWith("careful", { a: 1 });
    vi.advanceTimersByTime(4999);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe("REPLACE_WITH_API_URL/api/log");
    expect(sent[0].body).toMatchObject({ level: "warn", message: 'careful {\n  "a": 1\n}' });
    expect(sent[0].body.sessionId).toMatch(/^web-[0-9a-z]{9}-\d+$/);
    expect(store.get("console-logger-session-id")).toBe(sent[0].body.sessionId);
  });

  it("sends ten quick calls as one batch, and a running timer is not restarted", () => {
    fakeConsole.log("first");
    vi.advanceTimersByTime(3000);
    for (let i = 0; i < 9; i++) fakeConsole.info(`n${i}`);
    expect(sent).toHaveLength(1);
    expect(sent[0].url).toBe("REPLACE_WITH_API_URL/api/log/batch");
    expect(sent[0].body.logs).toHaveLength(10);
    fakeConsole.debug("late");
    vi.advanceTimersByTime(5000);
    expect(sent).toHaveLength(2);
  });

  it("cuts messages to 1000 characters and maps levels and metadata", () => {
    fakeConsole.log("x".repeat(1500));
    fakeConsole.error(new TypeError("bad"));
    fakeConsole.trace("where");
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    fakeConsole.debug(circular);
    mirror.flush();
    const logs = sent[0].body.logs;
    expect(logs[0].message).toHaveLength(1000);
    expect(logs.map((l: { level: string }) => l.level)).toEqual(["info", "error", "debug", "debug"]);
    expect(logs[1].metadata.error).toMatchObject({ name: "TypeError", message: "bad" });
    expect(logs[2].metadata.isTrace).toBe(true);
    expect(logs[3].message).toBe("[Unable to serialize args]");
  });
});
