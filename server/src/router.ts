// A small path router: exact segments and ":name" parameters, first match wins.
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Duplex } from "node:stream";
import type { Settings } from "./config/settings.ts";
import type { Database } from "./storage/database.ts";
import { HttpError, parseCookies, parseJson, readBody, type Reply } from "./http.ts";

export type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface Ctx {
  readonly req: IncomingMessage;
  readonly res: ServerResponse;
  readonly url: URL;
  readonly params: Record<string, string>;
  readonly query: URLSearchParams;
  readonly cookies: Record<string, string>;
  readonly db: Database;
  readonly config: ServiceConfig;
  /** The request body parsed as JSON (undefined when empty); 400 when malformed. */
  json(): Promise<unknown>;
  raw(): Promise<Buffer>;
}

export interface ServiceConfig {
  /** The canonical address: "http://127.0.0.1:<port>" once the stand-in listens, a team's first public URL. */
  baseUrl: string;
  /** Whether the "/dev/..." helpers are served (see ServiceOptions.devRoutes). */
  devRoutes: boolean;
  /** Uploaded images larger than this are refused. */
  maxImageBytes: number;
  /** Everything the service was started with. */
  settings: Settings;
}

export type Handler = (ctx: Ctx) => Reply | void | Promise<Reply | void>;

export type UpgradeHandler = (req: IncomingMessage, socket: Duplex, head: Buffer, params: Record<string, string>, db: Database) => void | Promise<void>;

interface Route<H> {
  method: string;
  segments: string[];
  handler: H;
}

function split(path: string): string[] {
  return path.split("/").filter((s) => s.length > 0);
}

function match(segments: string[], pathname: string): Record<string, string> | null {
  const parts = split(pathname);
  if (parts.length !== segments.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < parts.length; i++) {
    const seg = segments[i]!;
    if (seg.startsWith(":")) {
      try {
        params[seg.slice(1)] = decodeURIComponent(parts[i]!);
      } catch {
        throw new HttpError(400, "Malformed percent-encoding in path");
      }
    } else if (seg !== parts[i]) return null;
  }
  return params;
}

export const isDevPath = (path: string): boolean => split(path)[0] === "dev";

export class Router {
  private routes: Route<Handler>[] = [];
  private upgrades: Route<UpgradeHandler>[] = [];

  constructor(
    readonly db: Database,
    readonly config: ServiceConfig,
  ) {}

  get(path: string, h: Handler) {
    this.add("GET", path, h);
  }
  post(path: string, h: Handler) {
    this.add("POST", path, h);
  }
  put(path: string, h: Handler) {
    this.add("PUT", path, h);
  }
  patch(path: string, h: Handler) {
    this.add("PATCH", path, h);
  }
  delete(path: string, h: Handler) {
    this.add("DELETE", path, h);
  }

  /** Routes a websocket upgrade (e.g. "/ws/document/:publicID/:clientID"). */
  upgrade(path: string, h: UpgradeHandler) {
    if (isDevPath(path) && !this.config.devRoutes) return;
    this.upgrades.push({ method: "GET", segments: split(path), handler: h });
  }

  private add(method: Method, path: string, handler: Handler) {
    // One rule for every helper under /dev, so a new one cannot forget it.
    if (isDevPath(path) && !this.config.devRoutes) return;
    this.routes.push({ method, segments: split(path), handler });
  }

  findUpgrade(pathname: string): { handler: UpgradeHandler; params: Record<string, string> } | null {
    for (const r of this.upgrades) {
      const params = match(r.segments, pathname);
      if (params) return { handler: r.handler, params };
    }
    return null;
  }

  async handle(req: IncomingMessage, res: ServerResponse, url: URL): Promise<Reply | void> {
    let pathMatched = false;
    for (const r of this.routes) {
      const params = match(r.segments, url.pathname);
      if (!params) continue;
      pathMatched = true;
      if (r.method !== req.method) continue;
      let body: Promise<Buffer> | undefined;
      const raw = () => (body ??= readBody(req));
      const ctx: Ctx = {
        req,
        res,
        url,
        params,
        query: url.searchParams,
        cookies: parseCookies(req.headers.cookie),
        db: this.db,
        config: this.config,
        raw,
        json: async () => parseJson(await raw()),
      };
      return r.handler(ctx);
    }
    if (pathMatched) throw new HttpError(405, "Method not allowed");
    throw new HttpError(404, "Not found");
  }
}
