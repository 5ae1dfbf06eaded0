import { describe, expect, it } from "vitest";
import { fromBase64, toBase64 } from "../util/base64";
import { decodeMessage, encodeAgentEdit, encodeAwareness, encodeInitialStateVector, encodeSyncUpdate } from "./messages";
import { documentSocketURL, reconnectDelay, resolveSocketAddress } from "./socketUrl";

describe("Base64", () => {
  const bytes = (...b: number[]) => new Uint8Array(b);
  it.each([
    ["", bytes()],
    ["AA==", bytes(0)],
    ["AAE=", bytes(0, 1)],
    ["+/8A", bytes(0xfb, 0xff, 0)],
    ["-_8A", bytes(0xfb, 0xff, 0)], // URL-safe alphabet
    ["-_8", bytes(0xfb, 0xff)], // URL-safe without padding
    ["+/\n8A", bytes(0xfb, 0xff, 0)], // characters outside the alphabet are dropped
    ["AA=*=", bytes(0)],
  ])("decodes %j", (text, expected) => {
    expect(fromBase64(text)).toEqual(expected);
  });

  it("sends the standard alphabet with padding and round-trips every length", () => {
    expect(toBase64(bytes(0xfb, 0xff))).toBe("+/8=");
    for (let n = 0; n < 40; n++) {
      const data = Uint8Array.from({ length: n * 997 }, (_, i) => (i * 31 + n) & 0xff);
      const text = toBase64(data);
      expect(text).toBe(Buffer.from(data).toString("base64"));
      expect(Buffer.from(fromBase64(text)).equals(Buffer.from(data))).toBe(true);
    }
  });
});

describe("socket URL rules", () => {
  it.each([
    ["ws://h:1/ws/document/abc?token=t", "ws://h:1/ws/document/abc/42?token=t", "abc", "42"],
    ["ws://h/ws/document/abc/", "ws://h/ws/document/abc/42", "abc", "42"],
    ["wss://h/ws/document/abc/7?token=a%2Fb", "wss://h/ws/document/abc/7?token=a%2Fb", "abc", "7"],
  ])("%s", (input, url, publicID, sessionID) => {
    expect(resolveSocketAddress(input, 42)).toEqual({ url, publicID, sessionID });
  });

  it.each(["ws://h/ws/abc", "ws://h/api/ws/document/abc/1/2", "ws://h/ws/document", "not a url"])("rejects %s", (input) => {
    expect(() => resolveSocketAddress(input, 1)).toThrow("Invalid server URL");
  });

  it("builds the document socket address from the base URL and token", () => {
    expect(documentSocketURL("http://127.0.0.1:8787", "doc1", "a+b")).toBe("ws://127.0.0.1:8787/ws/document/doc1?token=a%2Bb");
    expect(documentSocketURL("https://svc.test/", "doc1", null)).toBe("wss://svc.test/ws/document/doc1");
  });

  it("backs off exponentially up to 2500 ms", () => {
    expect([0, 1, 2, 3, 4, 5, 10].map((n) => reconnectDelay(n))).toEqual([100, 200, 400, 800, 1600, 2500, 2500]);
  });
});

describe("message codec", () => {
  it("encodes the table's layouts and decodes them back", () => {
    const update = new Uint8Array([1, 2, 3]);
    expect([...encodeSyncUpdate(update)]).toEqual([0, 2, 3, 1, 2, 3]);
    expect([...encodeAwareness(update)]).toEqual([1, 3, 1, 2, 3]);
    expect([...encodeInitialStateVector(update)]).toEqual([4, 3, 1, 2, 3]);
    const agent = encodeAgentEdit("u1", update, new Uint8Array([9]));
    expect([...agent]).toEqual([5, 2, 117, 49, 2, 3, 1, 2, 3, 1, 9]);
    expect(decodeMessage(agent)).toEqual({
      type: 5,
      userPublicID: "u1",
      syncType: 2,
      payload: update,
      awareness: new Uint8Array([9]),
    });
    expect(decodeMessage(new Uint8Array([2, 0]))).toEqual({ type: 2, unknown: true });
    // Type numbers above 127 take two bytes.
    expect(decodeMessage(new Uint8Array([0x80, 0x01]))).toEqual({ type: 128, unknown: true });
    expect(() => decodeMessage(new Uint8Array([0, 2, 5, 1]))).toThrow();
  });
});
