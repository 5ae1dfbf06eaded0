import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DESKTOP_TOKEN_KEY, readDesktopToken, removeDesktopToken, storeDesktopToken } from "./desktop-token";

function memoryStorage() {
  const m = new Map<string, string>();
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, String(v)),
    removeItem: (k: string) => void m.delete(k),
  };
}

describe("the desktop token belongs to the server that issued it", () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, "localStorage");
  beforeEach(() => {
    Object.defineProperty(globalThis, "localStorage", { value: memoryStorage(), configurable: true, writable: true });
  });
  afterEach(() => {
    if (saved) Object.defineProperty(globalThis, "localStorage", saved);
    else delete (globalThis as { localStorage?: unknown }).localStorage;
  });

  it("is read for its own server only, and never in a plain browser", () => {
    storeDesktopToken("t-old", "http://127.0.0.1:8787");
    expect(readDesktopToken(true, "http://127.0.0.1:8787")).toBe("t-old");
    expect(readDesktopToken(true, "https://team.example.org")).toBeNull();
    expect(readDesktopToken(false, "http://127.0.0.1:8787")).toBeNull();
    storeDesktopToken("t-team", "https://team.example.org");
    expect(readDesktopToken(true, "https://team.example.org")).toBe("t-team");
    expect(readDesktopToken(true, "http://127.0.0.1:8787")).toBeNull();
    removeDesktopToken();
    expect(readDesktopToken(true, "https://team.example.org")).toBeNull();
  });

  it("a token kept before servers could change belongs to the build's default server", () => {
    globalThis.localStorage.setItem(DESKTOP_TOKEN_KEY, "t-earlier");
    expect(readDesktopToken(true, "http://127.0.0.1:8787")).toBe("t-earlier");
    expect(readDesktopToken(true, "https://team.example.org")).toBeNull();
  });
});
