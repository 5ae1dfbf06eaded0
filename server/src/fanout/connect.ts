// Joins this instance's sync hub to the others through a fan-out engine: what is
// stored here goes out after it is stored; what arrives is merged into the loaded
// copy and relayed to this instance's sockets, never stored again.
import * as awarenessProtocol from "y-protocols/awareness";
import { REMOTE_PRESENCE, type SyncHub } from "../routes/syncHub.ts";
import type { Fanout, FanoutMessage } from "./fanout.ts";

/** Origin of an update another instance stored; carries the agent's user when an agent made it. */
export class RemoteOrigin {
  constructor(readonly agentUserPublicID?: string) {}
}

// An update whose causes have not arrived (a missed or reordered message) waits in
// Yjs as pending; reading the document from storage fills the gap.
const REFRESH_PENDING_MS = 250;

const refreshFailed = (err: Error) => console.error(`[fanout] could not read documents again: ${err.message}`);

/** `recheck` checks this instance's sockets of a document (all when undefined) against their access. */
export function connectFanout(hub: SyncHub, fanout: Fanout, recheck: (publicID?: string) => void | Promise<void> = () => {}): () => void {
  const refreshing = new Set<string>();
  const refreshSoon = (publicID: string) => {
    if (refreshing.has(publicID)) return;
    refreshing.add(publicID);
    setTimeout(() => {
      refreshing.delete(publicID);
      hub.store.refreshLoaded(new RemoteOrigin(), publicID).catch(refreshFailed);
    }, REFRESH_PENDING_MS).unref();
  };

  hub.fanout = fanout;
  const offUpdate = hub.store.onUpdate((publicID, update, origin) => {
    if (origin instanceof RemoteOrigin) return;
    const agent = (origin as { agentUserPublicID?: unknown } | null)?.agentUserPublicID;
    fanout.publish({ kind: "update", publicID, update, ...(typeof agent === "string" ? { agent } : {}) });
  });
  hub.onLocalPresence = (publicID, update) => fanout.publish({ kind: "awareness", publicID, update });
  hub.onRoomOpened = (publicID) => fanout.publish({ kind: "awareness-query", publicID });
  hub.onAccessChanged = (publicID) => fanout.publish({ kind: "access", publicID: publicID ?? "" });

  const receive = (message: FanoutMessage) => {
    const room = hub.room(message.publicID);
    if (message.kind === "update") {
      hub.store.applyStored(message.publicID, message.update, new RemoteOrigin(message.agent));
      if (room?.awareness.doc.store.pendingStructs) refreshSoon(message.publicID);
    } else if (message.kind === "awareness") {
      if (room) awarenessProtocol.applyAwarenessUpdate(room.awareness, message.update, REMOTE_PRESENCE);
    } else if (message.kind === "access") {
      Promise.resolve(recheck(message.publicID === "" ? undefined : message.publicID)).catch((err: Error) => {
        console.error(`[fanout] could not check access again: ${err.message}`);
      });
    } else {
      const presence = room?.localPresence();
      if (presence) fanout.publish({ kind: "awareness", publicID: message.publicID, update: presence });
    }
  };
  const offMessages = fanout.subscribe(receive);
  const offResync = fanout.onResync(() => {
    hub.store.refreshLoaded(new RemoteOrigin()).catch(refreshFailed);
    for (const publicID of hub.roomIDs()) fanout.publish({ kind: "awareness-query", publicID });
  });

  return () => {
    offUpdate();
    offMessages();
    offResync();
    hub.onLocalPresence = () => {};
    hub.onRoomOpened = () => {};
    hub.onAccessChanged = () => {};
    hub.fanout = null;
  };
}
