// "/ws/document/<publicID>/<clientID>": relays CRDT updates and presence among
// the sockets of one document and answers a client's initial state vector with
// what it lacks. Unknown or forbidden documents are closed with 4000 so the
// client stops retrying.
import type { IncomingMessage, Server } from "node:http";
import type { Duplex } from "node:stream";
import { WebSocketServer, type WebSocket } from "ws";
import * as awarenessProtocol from "y-protocols/awareness";
import { updateReceived } from "../metrics.ts";
import type { Database } from "../storage/database.ts";
import type { Router } from "../router.ts";
import type { User } from "../auth/sessions.ts";
import { type Access, type Credentials, credentialsOf, documentAccess, userOf } from "./syncAccess.ts";
import { type Peer, syncHub } from "./syncHub.ts";
import { AWARENESS, decodeClientFrame, presenceOf, RECEIVE_INITIAL_STATE_VECTOR, SYNC, SYNC_UPDATE, awarenessFrame, syncFrame } from "./wsMessages.ts";
import { identityOf, stampState } from "./wsPresence.ts";

export const CLOSE_NO_RECONNECT = 4000;
// A client id already held by another open socket: the client may retry (its own
// earlier socket may not have been seen closing yet), so not 4000.
export const CLOSE_CLIENT_ID_TAKEN = 1008;

const wss = new WebSocketServer({ noServer: true, maxPayload: 16 * 1024 * 1024 });

/** What an open socket was let in with, so its access can be checked again. */
interface OpenSocket {
  publicID: string;
  credentials: Credentials;
  canEdit: boolean;
}
const openSockets = new WeakMap<Database, Map<WebSocket, OpenSocket>>();
const watchedServers = new WeakSet<Server>();

/** Cuts every document socket of a service, e.g. to simulate a crash or before shutting down. */
export function terminateDocumentSockets(db: Database): void {
  for (const ws of openSockets.get(db)?.keys() ?? []) ws.terminate();
  openSockets.get(db)?.clear();
}

function closeForAccess(ws: WebSocket, access: Access): void {
  ws.close(CLOSE_NO_RECONNECT, access === "unknown" ? "Unknown document" : "Access denied");
}

/**
 * Checks the access of open sockets again (of one document, or all), after access
 * was taken away or a session ended: a socket that may no longer read is closed,
 * one that may no longer write has its edits dropped from now on. Other instances
 * sharing the storage check theirs too.
 */
export async function recheckDocumentSockets(db: Database, publicID?: string): Promise<void> {
  syncHub(db).onAccessChanged(publicID);
  await recheckLocalSockets(db, publicID);
}

/** The check of `recheckDocumentSockets` on this instance's sockets alone. */
export async function recheckLocalSockets(db: Database, publicID?: string): Promise<void> {
  for (const [ws, open] of [...(openSockets.get(db) ?? [])]) {
    if (publicID !== undefined && open.publicID !== publicID) continue;
    const access = await documentAccess(db, open.publicID, open.credentials);
    if (access === "ok" || access === "read-only") open.canEdit = access === "ok";
    else closeForAccess(ws, access);
  }
}

// Upgraded sockets leave the HTTP server's connection list, so its close()
// would wait for them forever. Cut them first when the service shuts down.
function closeWithServer(req: IncomingMessage, db: Database): void {
  const server = (req.socket as unknown as { server?: Server }).server;
  if (!server || watchedServers.has(server)) return;
  watchedServers.add(server);
  const close = server.close.bind(server);
  server.close = ((callback?: (err?: Error) => void) => {
    terminateDocumentSockets(db);
    syncHub(db).close();
    return close(callback);
  }) as Server["close"];
}

function toBytes(data: unknown): Uint8Array {
  if (Buffer.isBuffer(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (Array.isArray(data)) return new Uint8Array(Buffer.concat(data as Buffer[]));
  return new Uint8Array();
}

// A Yjs client id: what the socket's last path segment announces.
function announcedClient(segment: string | undefined): number | null {
  if (!segment || !/^\d{1,10}$/.test(segment)) return null;
  const id = Number(segment);
  return id <= 0xffffffff ? id : null;
}

async function serveDocumentSocket(ws: WebSocket, publicID: string, db: Database, open: OpenSocket, clientID: number | null, user: User): Promise<void> {
  const hub = syncHub(db);
  const peer: Peer = {
    controlled: new Set(),
    send(frame) {
      if (ws.readyState === ws.OPEN) ws.send(frame);
    },
  };
  // Frames that arrive while the document loads wait their turn, like any other.
  ws.on("error", () => ws.terminate());
  const early: Array<[unknown, boolean]> = [];
  const hold = (data: unknown, isBinary: boolean) => void early.push([data, isBinary]);
  ws.on("message", hold);
  const room = await hub.join(publicID, peer, clientID);
  ws.off("message", hold);
  if (ws.readyState !== ws.OPEN) {
    if (room) hub.leave(room, peer);
    return;
  }
  if (!room) {
    ws.close(CLOSE_CLIENT_ID_TAKEN, "Client id in use");
    return;
  }
  let sockets = openSockets.get(db);
  if (!sockets) openSockets.set(db, (sockets = new Map()));
  sockets.set(ws, open);
  const identity = identityOf(user);
  const restate = (json: string) => stampState(json, identity);
  peer.send(awarenessFrame(room.awarenessSnapshot()));

  const handle = async (data: unknown, isBinary: boolean): Promise<void> => {
    if (!isBinary) return;
    try {
      const frame = decodeClientFrame(toBytes(data));
      if (frame.type === SYNC) {
        if (frame.syncType !== SYNC_UPDATE || !open.canEdit) return;
        updateReceived();
        // The next frame waits for the merge, not for storage: this socket's updates
        // are stored together with whatever else is queued meanwhile.
        const { stored } = await hub.store.submitUpdate(publicID, frame.update, peer);
        stored.catch((err: Error) => {
          // Not relayed and not kept: the client resends what the service lacks once it reconnects.
          console.error(`[server] could not store an update for ${publicID}:`, err.message);
          ws.close(1011, "Storage failed");
        });
      } else if (frame.type === AWARENESS) {
        // Presence only for the client this socket connected as (no one may move or
        // remove another user's cursor), and only under the session's identity.
        const own = clientID === null ? null : presenceOf(frame.update, clientID, restate);
        if (own) awarenessProtocol.applyAwarenessUpdate(room.awareness, own, peer);
      } else if (frame.type === RECEIVE_INITIAL_STATE_VECTOR) {
        const missing = await hub.store.diff(publicID, frame.stateVector);
        if (missing.length > 2) peer.send(syncFrame(missing));
      }
    } catch (err) {
      console.error(`[server] dropped a frame for ${publicID}:`, (err as Error).message);
    }
  };
  // One frame at a time, in the order sent: a state vector asked after an update
  // must be answered with that update merged.
  let queue: Promise<void> = Promise.resolve();
  const enqueue = (data: unknown, isBinary: boolean) => void (queue = queue.then(() => handle(data, isBinary)));
  for (const [data, isBinary] of early) enqueue(data, isBinary);
  ws.on("message", enqueue);
  ws.on("close", () => {
    sockets.delete(ws);
    hub.leave(room, peer);
  });
}

async function upgradeDocument(req: IncomingMessage, socket: Duplex, head: Buffer, params: Record<string, string>, db: Database) {
  const url = new URL(req.url ?? "/", "http://127.0.0.1");
  closeWithServer(req, db);
  const credentials = credentialsOf(req, url);
  // The client may give up while its access is looked up.
  const dropped = () => socket.destroy();
  socket.on("error", dropped);
  let access: Access;
  let user: User | null;
  try {
    access = await documentAccess(db, params.publicID!, credentials);
    user = await userOf(db, credentials);
  } catch (err) {
    console.error("[server] access check failed:", err);
    access = "forbidden";
    user = null;
  } finally {
    socket.off("error", dropped);
  }
  if (socket.destroyed) return;
  wss.handleUpgrade(req, socket, head, (ws) => {
    if ((access !== "ok" && access !== "read-only") || !user) return closeForAccess(ws, access);
    const open = { publicID: params.publicID!, credentials, canEdit: access === "ok" };
    serveDocumentSocket(ws, params.publicID!, db, open, announcedClient(params.clientID), user).catch((err) => {
      console.error(`[server] document socket for ${params.publicID} failed:`, (err as Error).message);
      ws.terminate();
    });
  });
}

export function registerWsDocumentRoutes(router: Router): void {
  router.upgrade("/ws/document/:publicID/:clientID", upgradeDocument);
}
