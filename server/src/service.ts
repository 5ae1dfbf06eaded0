// Builds and starts the stand-in service on the loopback interface.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { applyCors, refusal, type OriginPolicy } from "./cors.ts";
import { openDatabase, type Db } from "./db.ts";
import { HttpError, json, sendReply } from "./http.ts";
import { connectFanout } from "./fanout/connect.ts";
import { createFanout, type Fanout } from "./fanout/index.ts";
import { Router } from "./router.ts";
import { registerRoutes } from "./routes/index.ts";
import { syncHub } from "./routes/sync-hub.ts";
import { recheckLocalSockets } from "./routes/ws-document.ts";

// Never anything but loopback: this service holds test sessions and has no real sign-in.
export const HOST = "127.0.0.1";

export interface ServiceOptions {
  /** 0 (the default) lets the system choose a free port. */
  port?: number;
  /** SQLite file; ":memory:" (the default) keeps nothing after the process ends. */
  dbPath?: string;
  /** Origins allowed to call with credentials besides app://localhost (matched exactly). */
  extraOrigins?: string[];
  /**
   * Serves the "/dev/..." helpers (a session for any name without the login page,
   * the shipped logs, agent edits). Off unless a test or a developer asks.
   */
  devRoutes?: boolean;
  /**
   * How instances sharing the storage tell each other of edits and presence: an
   * engine, or its address ("local", the default, for a lone instance;
   * "postgres://..." or "redis://...").
   */
  fanout?: string | Fanout;
}

export interface RunningService {
  readonly url: string;
  readonly port: number;
  readonly db: Db;
  readonly server: Server;
  /** Its `latency` tells how long other instances' news took to arrive. */
  readonly fanout: Fanout;
  close(): Promise<void>;
}

export async function startService(opts: ServiceOptions = {}): Promise<RunningService> {
  const db = openDatabase(opts.dbPath ?? ":memory:");
  const fanout = typeof opts.fanout === "object" ? opts.fanout : createFanout(opts.fanout);
  // Subscribed before any document is read, so nothing stored after a read goes unheard.
  try {
    await fanout.start();
  } catch (err) {
    db.close();
    await fanout.close();
    throw err;
  }
  connectFanout(syncHub(db), fanout, (publicID) => recheckLocalSockets(db, publicID));
  const config = { baseUrl: "", devRoutes: opts.devRoutes === true };
  const router = new Router(db, config);
  registerRoutes(router);
  const policy: OriginPolicy = { port: 0, extra: opts.extraOrigins ?? [] };

  const server = createServer(async (req, res) => {
    try {
      const refused = refusal(req, policy);
      if (refused) {
        sendReply(res, json({ error: refused }, 403));
        return;
      }
      if (applyCors(req, res, policy)) return;
      const url = new URL(req.url ?? "/", config.baseUrl);
      const reply = await router.handle(req, res, url);
      if (!res.headersSent && !res.writableEnded) sendReply(res, reply ?? { status: 204 });
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof HttpError) sendReply(res, json({ error: err.message }, err.status));
      else {
        console.error("[server] request failed:", err);
        sendReply(res, json({ error: "Internal error" }, 500));
      }
    }
  });

  server.on("upgrade", (req, socket, head) => {
    // Browsers send no preflight for a websocket and attach cookies whatever the
    // page's origin: the Origin header is the only thing telling a page of ours apart.
    const refused = refusal(req, policy);
    if (refused) {
      socket.end(`HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\nX-Refused: ${refused}\r\n\r\n`);
      return;
    }
    let found = null;
    try {
      found = router.findUpgrade(new URL(req.url ?? "/", config.baseUrl).pathname);
    } catch {
      found = null;
    }
    if (!found) {
      socket.end("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    found.handler(req, socket, head, found.params, db);
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(opts.port ?? 0, HOST, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const port = (server.address() as AddressInfo).port;
  policy.port = port;
  config.baseUrl = `http://${HOST}:${port}`;

  return {
    url: config.baseUrl,
    port,
    db,
    server,
    fanout,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          db.close();
          void fanout.close().then(resolve);
        });
      }),
  };
}
