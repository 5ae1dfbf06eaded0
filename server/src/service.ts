// Builds and starts the service: the loopback stand-in (development and tests) or a
// team's server (real accounts, configured addresses).
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { registerOidcRoutes } from "./accounts/oidcRoutes.ts";
import { registerAccountRoutes } from "./accounts/routes.ts";
import { checkSettings, defaultSettings, type Settings } from "./config/settings.ts";
import { applyCors, refusal, type OriginPolicy } from "./cors.ts";
import { migrations } from "./migrations.ts";
import { migrate, openDatabase, type Database } from "./storage/database.ts";
import { syncHub } from "./routes/syncHub.ts";
import { HttpError, json, sendReply } from "./http.ts";
import { connectFanout } from "./fanout/connect.ts";
import { createFanout, type Fanout } from "./fanout/index.ts";
import { log, safeDatabaseUrl } from "./logger.ts";
import { addDocumentsOpenSource, connectionClosed, connectionOpened, observeFanoutLatency, requestServed } from "./metrics.ts";
import { Router } from "./router.ts";
import { registerRoutes } from "./routes/index.ts";
import { recheckLocalSockets } from "./routes/wsDocument.ts";

// The stand-in is never anything but loopback: it holds test sessions and has no real sign-in.
export const HOST = "127.0.0.1";
const SOCKET_RECHECK_MS = 30_000;

export interface ServiceOptions {
  /** 0 (the default) lets the system choose a free port. */
  port?: number;
  /**
   * Where the data lives: "postgres://...", "sqlite:/path/file.db", a bare SQLite file
   * path, or "sqlite::memory:" (the default, keeping nothing after the process ends).
   */
  database?: string;
  /** A SQLite file; the older spelling of `database`. */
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
  /** Complete settings (team mode, tests of it); the options above are then ignored. */
  settings?: Settings;
}

function settingsOf(opts: ServiceOptions): Settings {
  if (opts.settings) return opts.settings;
  const s = defaultSettings("stand-in");
  s.port = opts.port ?? 0;
  s.database = opts.database ?? opts.dbPath ?? "sqlite::memory:";
  s.allowedOrigins = opts.extraOrigins ?? [];
  s.devRoutes = opts.devRoutes === true;
  if (typeof opts.fanout === "string") s.fanout = opts.fanout;
  return s;
}

export interface RunningService {
  readonly url: string;
  readonly port: number;
  readonly db: Database;
  readonly server: Server;
  /** Its `latency` tells how long other instances' news took to arrive. */
  readonly fanout: Fanout;
  close(): Promise<void>;
}

export async function startService(opts: ServiceOptions = {}): Promise<RunningService> {
  const settings = settingsOf(opts);
  checkSettings(settings);
  const team = settings.mode === "team";
  log.setLevel(settings.logLevel);
  let db: Database;
  try {
    db = await openDatabase(settings.database);
  } catch (err) {
    throw new Error(`cannot open the database ${safeDatabaseUrl(settings.database)}: ${(err as Error).message}`);
  }
  const fanout = typeof opts.fanout === "object" ? opts.fanout : createFanout(settings.fanout);
  try {
    await migrate(db, migrations);
    // Subscribed before any document is read, so nothing stored after a read goes unheard.
    await fanout.start();
  } catch (err) {
    await fanout.close();
    await db.close();
    throw err;
  }
  connectFanout(syncHub(db), fanout, (publicID) => recheckLocalSockets(db, publicID));
  const removeLatencyMetric = fanout.latency.onSample(observeFanoutLatency);
  const config = {
    baseUrl: team ? settings.publicUrls[0]! : "",
    devRoutes: settings.devRoutes,
    maxImageBytes: settings.maxImageBytes,
    settings,
  };
  const router = new Router(db, config);
  registerRoutes(router);
  if (team) {
    registerAccountRoutes(router);
    registerOidcRoutes(router);
  }
  const policy: OriginPolicy = {
    port: 0,
    extra: settings.allowedOrigins,
    publicOrigins: team ? settings.publicUrls : undefined,
    extraHosts: settings.allowedHosts,
  };
  const hub = syncHub(db);
  const removeMetricsSource = addDocumentsOpenSource(() => hub.openDocuments);

  // Handlers still running when the service closes finish before the database goes.
  const inFlight = new Set<Promise<unknown>>();
  const track = <T>(work: Promise<T>): Promise<T> => {
    inFlight.add(work);
    void work.catch(() => {}).finally(() => inFlight.delete(work));
    return work;
  };

  // Sessions also end outside this process (expiry, revocation by the operator's
  // command, another instance): open document sockets are checked again regularly.
  const recheck = team
    ? setInterval(() => void track(recheckLocalSockets(db)).catch((err) => log.error("socket recheck failed", { error: err })), SOCKET_RECHECK_MS)
    : null;
  recheck?.unref();

  const server = createServer((req, res) => void track(handle(req, res)));
  const handle = async (req: IncomingMessage, res: ServerResponse): Promise<void> => {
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
  };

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
    track(Promise.resolve(found.handler(req, socket, head, found.params, db))).catch((err) => {
      log.error("upgrade failed", { error: err });
      socket.destroy();
    });
  });

  try {
    await new Promise<void>((resolve, reject) => {
      server.once("error", reject);
      server.listen(settings.port, team ? settings.host : HOST, () => {
        server.off("error", reject);
        resolve();
      });
    });
  } catch (err) {
    removeMetricsSource();
    if (recheck) clearInterval(recheck);
    await db.close();
    throw err;
  }
  const port = (server.address() as AddressInfo).port;
  policy.port = port;
  if (!team) config.baseUrl = `http://${HOST}:${port}`;

  return {
    url: team ? `http://${settings.host}:${port}` : config.baseUrl,
    port,
    db,
    server,
    fanout,
    close: async () => {
      removeMetricsSource();
      removeLatencyMetric();
      if (recheck) clearInterval(recheck);
      await new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      });
      while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
      // Appends and compactions under way finish before the database goes.
      await syncHub(db).store.settled();
      await fanout.close();
      await db.close();
    },
  };
}
