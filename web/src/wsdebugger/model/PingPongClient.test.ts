import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PingPongClient, type SocketLike } from "./PingPongClient";
import { pingPongUrl, retryDelay } from "./retryRule";

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: SocketLike["onopen"] = null;
  onmessage: SocketLike["onmessage"] = null;
  onerror: SocketLike["onerror"] = null;
  onclose: SocketLike["onclose"] = null;
  sent: string[] = [];
  closedWith: [number?, string?] | null = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(data);
  }
  close(code?: number, reason?: string) {
    this.closedWith = [code, reason];
    this.readyState = 3;
  }
  serverOpens() {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  serverCloses(code: number, reason = "") {
    this.readyState = 3;
    this.onclose?.({ code, reason } as CloseEvent);
  }
}

function setup() {
  const sockets: FakeSocket[] = [];
  const client = new PingPongClient("ws://svc/ws/pingpong", {
    createSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
  });
  return { client, sockets, last: () => sockets[sockets.length - 1] };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("retry rule", () => {
  it.each([
    [1006, 0, 1000],
    [1006, 1, 2000],
    [1006, 2, 4000],
    [1006, 3, null],
    [1000, 0, null],
    [1001, 0, null],
    [1011, 0, null],
  ])("close %i after %i retries waits %s ms", (code, retry, delay) => {
    expect(retryDelay(code, retry)).toBe(delay);
  });

  it.each([
    ["http://127.0.0.1:8787", "app:", "ws://127.0.0.1:8787/ws/pingpong"],
    ["https://api.example.org/", "https:", "wss://api.example.org/ws/pingpong"],
    ["https://api.example.org/v1/", "http:", "ws://api.example.org/v1/ws/pingpong"],
  ])("endpoint for %s on a %s page is %s", (base, protocol, url) => {
    expect(pingPongUrl(base, protocol)).toBe(url);
  });
});

describe("PingPongClient", () => {
  it("retries an abnormal closure after 1, 2 and 4 seconds, then gives up", () => {
    const { client, sockets, last } = setup();
    client.connect();
    for (const delay of [1000, 2000, 4000]) {
      const before = sockets.length;
      last().serverCloses(1006);
      expect(client.getState().status).toBe("waiting to retry");
      vi.advanceTimersByTime(delay - 1);
      expect(sockets.length).toBe(before);
      vi.advanceTimersByTime(1);
      expect(sockets.length).toBe(before + 1);
    }
    last().serverCloses(1006);
    vi.advanceTimersByTime(60_000);
    expect(sockets.length).toBe(4);
    expect(client.getState().status).toBe("disconnected");
    expect(client.getState().log.at(-1)?.text).toMatch(/gave up after 3 retries/);
  });

  it("starts counting again after a connection succeeds", () => {
    const { client, sockets, last } = setup();
    client.connect();
    last().serverCloses(1006);
    vi.advanceTimersByTime(1000);
    last().serverOpens();
    last().serverCloses(1006);
    vi.advanceTimersByTime(999);
    expect(sockets.length).toBe(2);
    vi.advanceTimersByTime(1);
    expect(sockets.length).toBe(3);
  });

  it.each([1000, 1001, 1011])("does not retry a %i closure", (code) => {
    const { client, sockets, last } = setup();
    client.connect();
    last().serverOpens();
    last().serverCloses(code);
    vi.advanceTimersByTime(60_000);
    expect(sockets.length).toBe(1);
    expect(client.getState().status).toBe("disconnected");
  });

  it('disconnects with 1000 "User disconnect" and cancels a pending retry', () => {
    const { client, sockets, last } = setup();
    client.connect();
    last().serverOpens();
    client.disconnect();
    expect(sockets[0].closedWith).toEqual([1000, "User disconnect"]);
    expect(client.getState().status).toBe("disconnected");

    client.connect();
    last().serverCloses(1006);
    client.disconnect();
    vi.advanceTimersByTime(60_000);
    expect(sockets.length).toBe(2);
    expect(client.getState().status).toBe("disconnected");
  });

  it("sends and logs messages only while open", () => {
    const { client, last } = setup();
    client.connect();
    expect(client.send("early")).toBe(false);
    last().serverOpens();
    expect(client.send("ping")).toBe(true);
    last().onmessage?.({ data: "pong" } as MessageEvent);
    expect(last().sent).toEqual(["ping"]);
    const kinds = client.getState().log.map((e) => `${e.kind}:${e.text}`);
    expect(kinds).toContain("error:Not connected: message not sent");
    expect(kinds.slice(-2)).toEqual(["sent:ping", "received:pong"]);
  });
});
