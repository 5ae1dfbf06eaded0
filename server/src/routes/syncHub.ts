// One hub per service database: the durable CRDT store and, per document, the
// room of connected sockets with the service's presence state.
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";
import type { Fanout } from "../fanout/fanout.ts";
import type { Database } from "../storage/database.ts";
import { YjsStore } from "../yjsStore.ts";
import { agentEditFrame, awarenessFrame, syncFrame } from "./wsMessages.ts";

export interface Peer {
  send(frame: Uint8Array): void;
  /** Awareness client ids this socket has announced. */
  readonly controlled: Set<number>;
}

export interface AgentOrigin {
  agentUserPublicID: string;
}

/** Origin of presence received from another instance: relayed here, never sent back out. */
export const REMOTE_PRESENCE = Symbol("remote presence");

/** Presence changes of this instance's clients, for the other instances. */
export type PresenceListener = (publicID: string, update: Uint8Array) => void;

export class Room {
  readonly peers = new Set<Peer>();
  /** Which socket a client id belongs to: the first that connected with it, while it stays. */
  private readonly owners = new Map<number, Peer>();
  readonly awareness: awarenessProtocol.Awareness;

  constructor(
    readonly publicID: string,
    doc: Y.Doc,
    onLocalPresence: PresenceListener = () => {},
  ) {
    this.awareness = new awarenessProtocol.Awareness(doc);
    // Clients close a socket that stays silent for 30 s; this state is renewed
    // every 15 s by the awareness timer and keeps idle sockets alive.
    this.awareness.setLocalState({ isServer: true, user: { name: "Tessel", isServer: true } });
    // The renewal timer must not keep a stopped service's process alive.
    (this.awareness as unknown as { _checkInterval?: { unref?: () => void } })._checkInterval?.unref?.();
    this.awareness.on("update", ({ added, updated, removed }: { added: number[]; updated: number[]; removed: number[] }, origin: unknown) => {
      const changed = added.concat(updated, removed);
      if (origin && (origin as Peer).controlled) {
        const peer = origin as Peer;
        for (const id of added.concat(updated)) peer.controlled.add(id);
        for (const id of removed) peer.controlled.delete(id);
      }
      const frame = awarenessFrame(awarenessProtocol.encodeAwarenessUpdate(this.awareness, changed));
      this.broadcast(frame, origin);
      // Each instance announces its own server state; only clients' states cross.
      const clients = changed.filter((id) => id !== this.awareness.clientID);
      if (origin !== REMOTE_PRESENCE && clients.length > 0) {
        onLocalPresence(publicID, awarenessProtocol.encodeAwarenessUpdate(this.awareness, clients));
      }
    });
  }

  /** The presence of the clients connected here, or null when none has any. */
  localPresence(): Uint8Array | null {
    const states = this.awareness.getStates();
    const ids = Array.from(this.peers)
      .flatMap((peer) => Array.from(peer.controlled))
      .filter((id) => states.has(id));
    return ids.length > 0 ? awarenessProtocol.encodeAwarenessUpdate(this.awareness, ids) : null;
  }

  broadcast(frame: Uint8Array, except: unknown): void {
    for (const peer of this.peers) if (peer !== except) peer.send(frame);
  }

  awarenessSnapshot(): Uint8Array {
    return awarenessProtocol.encodeAwarenessUpdate(this.awareness, Array.from(this.awareness.getStates().keys()));
  }

  serverAwareness(): Uint8Array {
    return awarenessProtocol.encodeAwarenessUpdate(this.awareness, [this.awareness.clientID]);
  }

  /** Binds `clientID` to `peer`; false when another open socket already holds it. */
  claim(clientID: number, peer: Peer): boolean {
    const owner = this.owners.get(clientID);
    if (owner && owner !== peer) return false;
    this.owners.set(clientID, peer);
    return true;
  }

  leave(peer: Peer): void {
    this.peers.delete(peer);
    for (const [id, owner] of this.owners) if (owner === peer) this.owners.delete(id);
    const gone = Array.from(peer.controlled);
    if (gone.length > 0) awarenessProtocol.removeAwarenessStates(this.awareness, gone, null);
  }

  destroy(): void {
    this.awareness.destroy();
  }
}

export class SyncHub {
  readonly store: YjsStore;
  private readonly rooms = new Map<string, Room>();
  /** Set when other instances share the documents: presence to send them, rooms opened here. */
  onLocalPresence: PresenceListener = () => {};
  onRoomOpened: (publicID: string) => void = () => {};
  /** Access to a document (undefined: to any) may have shrunk; sockets must be checked again. */
  onAccessChanged: (publicID: string | undefined) => void = () => {};
  /** The engine joining this hub to the other instances, once connected. */
  fanout: Fanout | null = null;

  constructor(db: Database) {
    this.store = new YjsStore(db);
    // Every merged change, whatever its source (a socket, the HTTP exchange,
    // an agent on the service), reaches the sockets that did not send it.
    this.store.onUpdate((publicID, update, origin) => {
      const room = this.rooms.get(publicID);
      if (!room) return;
      if (origin && typeof (origin as AgentOrigin).agentUserPublicID === "string") {
        const frame = agentEditFrame((origin as AgentOrigin).agentUserPublicID, update, room.serverAwareness());
        room.broadcast(frame, null);
      } else {
        room.broadcast(syncFrame(update), origin);
      }
    });
  }

  /** Adds `peer` to the document's room, or null when its client id is held by another socket. */
  async join(publicID: string, peer: Peer, clientID: number | null = null): Promise<Room | null> {
    const doc = await this.store.getDoc(publicID);
    // From here on nothing waits: claiming the client id and joining are one step.
    const existing = this.rooms.get(publicID);
    if (existing && clientID !== null && !existing.claim(clientID, peer)) return null;
    let room = existing;
    if (!room) {
      room = new Room(publicID, doc, (id, update) => this.onLocalPresence(id, update));
      this.rooms.set(publicID, room);
      this.onRoomOpened(publicID);
      if (clientID !== null) room.claim(clientID, peer);
    }
    room.peers.add(peer);
    return room;
  }

  leave(room: Room, peer: Peer): void {
    room.leave(peer);
    if (room.peers.size === 0 && this.rooms.get(room.publicID) === room) {
      room.destroy();
      this.rooms.delete(room.publicID);
    }
  }

  /** The room of a document with sockets on this instance. */
  room(publicID: string): Room | undefined {
    return this.rooms.get(publicID);
  }

  roomIDs(): string[] {
    return Array.from(this.rooms.keys());
  }

  /** Documents with a room on this instance. */
  get openDocuments(): number {
    return this.rooms.size;
  }

  peerCount(publicID: string): number {
    return this.rooms.get(publicID)?.peers.size ?? 0;
  }

  /** Closes every room's timers; the store's data stays in storage. */
  close(): void {
    for (const room of this.rooms.values()) room.destroy();
    this.rooms.clear();
  }
}

const hubs = new WeakMap<Database, SyncHub>();

export function syncHub(db: Database): SyncHub {
  let hub = hubs.get(db);
  if (!hub) {
    hub = new SyncHub(db);
    hubs.set(db, hub);
  }
  return hub;
}
