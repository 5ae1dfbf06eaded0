import type { AddressInfo } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { WebSocket, WebSocketServer } from "ws";
import { PingPongClient, type SocketLike } from "./PingPongClient";

// Against a real loopback server: the first connection is cut without a close
// frame (the client sees 1006), the retry gets a working ping-pong service.
let server: WebSocketServer | undefined;
afterEach(async () => {
  await new Promise((resolve) => server?.close(resolve) ?? resolve(undefined));
  server = undefined;
});

function until(check: () => boolean, timeoutMs = 5000): Promise<void> {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const poll = () => {
      if (check()) resolve();
      else if (Date.now() - started > timeoutMs) reject(new Error("timed out"));
      else setTimeout(poll, 10);
    };
    poll();
  });
}

describe("PingPongClient over a real socket", () => {
  it("recovers from an abnormal closure, exchanges ping and pong, and disconnects with 1000", async () => {
    server = new WebSocketServer({ host: "127.0.0.1", port: 0 });
    await new Promise((resolve) => server!.once("listening", resolve));
    let connections = 0;
    const closes: Array<[number, string]> = [];
    server.on("connection", (ws) => {
      connections += 1;
      if (connections === 1) {
        ws.terminate();
        return;
      }
      ws.on("message", (data) => ws.send(data.toString() === "ping" ? "pong" : data.toString()));
      ws.on("close", (code, reason) => closes.push([code, reason.toString()]));
    });
    const { port } = server.address() as AddressInfo;

    const client = new PingPongClient(`ws://127.0.0.1:${port}/ws/pingpong`, {
      createSocket: (url) => new WebSocket(url) as unknown as SocketLike,
    });
    client.connect();
    // The first connection may open on the client before the server's cut reaches it,
    // so "connected" alone can still be the first connection.
    await until(() => connections === 2 && client.getState().status === "connected");
    expect(client.getState().log.map((e) => e.text)).toContain("Closed (1006); retry 1 of 3 in 1 s");

    client.send("ping");
    await until(() => client.getState().log.some((e) => e.kind === "received"));
    expect(client.getState().log.at(-1)).toMatchObject({ kind: "received", text: "pong" });

    client.disconnect();
    await until(() => closes.length === 1);
    expect(closes[0]).toEqual([1000, "User disconnect"]);
  }, 10_000);
});
