// "/ws/pingpong" backs the WebSocket test page: "ping" is answered with "pong",
// anything else comes back unchanged.
import { WebSocketServer } from "ws";
import type { Router } from "../router.ts";

const wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });

export function registerWsPingpongRoutes(router: Router): void {
  router.upgrade("/ws/pingpong", (req, socket, head) => {
    wss.handleUpgrade(req, socket, head, (ws) => {
      ws.on("message", (data, isBinary) => {
        if (!isBinary && data.toString() === "ping") ws.send("pong");
        else ws.send(data, { binary: isBinary });
      });
      ws.on("error", () => ws.terminate());
    });
  });
}
