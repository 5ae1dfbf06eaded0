// Builds and starts the service: the loopback stand-in (development and tests) or a
// team's server (real accounts, configured addresses).
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { registerAccountRoutes } from "./accounts/routes.ts";
import { ACCOUNT_MIGRATIONS } from "./accounts/store.ts";
import { checkSettings, defaultSettings, type Settings } from "./config/settings.ts";
import { applyCors, refusal, type OriginPolicy } from "./cors.ts";
import { openDatabase, type Db } from "./db.ts";
import { HttpError, json, sendReply } from "./http.ts";
import { log } from "./logger.ts";
import { connectionClosed, connectionOpened, requestServed, addDocumentsOpenSource } from "./metrics.ts";
import { Router } from "./router.ts";
import { migrate, openDatabase as openStore, sqlitePath, type Database } from "./storage/database.ts";
import { registerRoutes } from "./routes/index.ts";
import { syncHub } from "./routes/sync-hub.ts";
import { recheckDocumentSockets } from "./routes/ws-document.ts";

// The stand-in is never anything but loopback: it holds test sessions and has no real sign-in.
export const HOST = "127.0.0.1";
const SOCKET_RECHECK_MS = 30_000;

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
  /** Complete settings (team mode, tests of it); the options above are then ignored. */
  settings?: Settings;
}

function settingsOf(opts: ServiceOptions): Settings {
  if (opts.settings) return opts.settings;
  const s = defaultSettings("stand-in");
  s.port = opts.port ?? 0;
  if (opts.dbPath) s.database = opts.dbPath;
  s.allowedOrigins = opts.extraOrigins ?? [];
  s.devRoutes = opts.devRoutes === true;
  return s;
}


export interface RunningService {
  readonly url: string;
  readonly port: number;
  readonly db: Db;
  readonly server: Server;
  close(): Promise<void>;
}

export async function startService(opts: ServiceOptions = {}): Promise<RunningService> {
  const settings = settingsOf(opts);
  checkSettings(settings);
  const team = settings.mode === "team";
  // Until every area is on the storage interface, the older areas keep their own
  // SQLite connection; a PostgreSQL address is refused here rather than misread.
  const db = openDatabase(sqlitePath(settings.database));
  let accounts: Database | null = null;
  if (team) {
    accounts = await openStore(settings.database);
    await migrate(accounts, ACCOUNT_MIGRATIONS);
  }
  const config = {
    baseUrl: team ? settings.publicUrls[0]! : "",
    devRoutes: settings.devRoutes,
    maxImageBytes: settings.maxImageBytes,
    settings,
  };
  log.setLevel(settings.logLevel);
  const router = new Router(db, config);
  registerRoutes(router);
  if (accounts) registerAccountRoutes(router, accounts);
  // Sessions also end outside this process (expiry, revocation by the operator's
  // command, another instance): open document sockets are checked again regularly.
  const recheck = team ? setInterval(() => recheckDocumentSockets(db), SOCKET_RECHECK_MS) : null;
  recheck?.unref();
  const hub = syncHub(db);
  const removeMetricsSource = addDocumentsOpenSource(() => hub.openDocuments);
  const policy: OriginPolicy = {
    port: 0,
    extra: settings.allowedOrigins,
    publicOrigins: team ? settings.publicUrls : undefined,
    extraHosts: settings.allowedHosts,
  };

  const server = createServer(async (req, res) => {
    const started = performance.now();
    res.once("finish", () => {
      requestServed(res.statusCode);
      // The path only: queries carry upload signatures and sign-in parameters.
      const path = (req.url ?? "/").split("?")[0];
      const ms = Math.round((performance.now() - started) * 10) / 10;
      log.info("request", { method: req.method, path, status: res.statusCode, ms });
    });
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
        log.error("request failed", { path: (req.url ?? "/").split("?")[0], error: err });
        sendReply(res, json({ error: "Internal error" }, 500));
      }
    }
  });

  server.on("upgrade", (req, socket, head) => {
    // Browsers send no preflight for a websocket and attach cookies whatever the
    // page's origin: the Origin header is the only thing telling a page of ours apart.
    const refused = refusal(req, policy);
    if (refused) {
      log.info("websocket refused", { reason: refused });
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
    connectionOpened();
    socket.once("close", connectionClosed);
    found.handler(req, socket, head, found.params, db);
  });

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, team ? settings.host : HOST, () => {
      server.off("error", reject);
      resolve();
    });
  });
  const port = (server.address() as AddressInfo).port;
  policy.port = port;
  if (!team) config.baseUrl = `http://${HOST}:${port}`;

  return {
    url: team ? `http://${settings.host}:${port}` : config.baseUrl,
    port,
    db,
    server,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        removeMetricsSource();
        if (recheck) clearInterval(recheck);
        server.close(() => {
          db.close();
          void (accounts?.close() ?? Promise.resolve()).then(resolve);
        });
      }),
  };
}
