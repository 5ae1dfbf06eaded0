// The document websocket's binary frames, service side. Kept independent of the
// interface's codec on purpose: the two meeting in tests is what checks the
// format.
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";

export const SYNC = 0;
export const AWARENESS = 1;
export const RECEIVE_INITIAL_STATE_VECTOR = 4;
export const MCP_SYNC_AND_AWARENESS = 5;
export const SYNC_UPDATE = 2;

export type ClientFrame =
  | { type: typeof SYNC; syncType: number; update: Uint8Array }
  | { type: typeof AWARENESS; update: Uint8Array }
  | { type: typeof RECEIVE_INITIAL_STATE_VECTOR; stateVector: Uint8Array }
  | { type: "other"; code: number };

export function decodeClientFrame(frame: Uint8Array): ClientFrame {
  const d = decoding.createDecoder(frame);
  const type = decoding.readVarUint(d);
  if (type === SYNC) {
    const syncType = decoding.readVarUint(d);
    return { type, syncType, update: decoding.readVarUint8Array(d) };
  }
  if (type === AWARENESS) return { type, update: decoding.readVarUint8Array(d) };
  if (type === RECEIVE_INITIAL_STATE_VECTOR) return { type, stateVector: decoding.readVarUint8Array(d) };
  return { type: "other", code: type };
}

export function syncFrame(update: Uint8Array): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, SYNC);
  encoding.writeVarUint(e, SYNC_UPDATE);
  encoding.writeVarUint8Array(e, update);
  return encoding.toUint8Array(e);
}

export function awarenessFrame(update: Uint8Array): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, AWARENESS);
  encoding.writeVarUint8Array(e, update);
  return encoding.toUint8Array(e);
}

export function agentEditFrame(userPublicID: string, update: Uint8Array, awareness: Uint8Array): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, MCP_SYNC_AND_AWARENESS);
  encoding.writeVarString(e, userPublicID);
  encoding.writeVarUint(e, SYNC_UPDATE);
  encoding.writeVarUint8Array(e, update);
  encoding.writeVarUint8Array(e, awareness);
  return encoding.toUint8Array(e);
}

/**
 * The part of an awareness update about `clientID` alone, each state text passed
 * through `restate` (undefined drops the entry), or null when nothing is left. A
 * socket may speak only for the client id it connected as.
 */
export function presenceOf(update: Uint8Array, clientID: number, restate: (json: string) => string | null | undefined = (json) => json): Uint8Array | null {
  const d = decoding.createDecoder(update);
  const count = decoding.readVarUint(d);
  const kept: [number, number, string][] = [];
  for (let i = 0; i < count; i++) {
    const id = decoding.readVarUint(d);
    const clock = decoding.readVarUint(d);
    const state = decoding.readVarString(d);
    if (id !== clientID) continue;
    const restated = restate(state);
    if (restated !== undefined) kept.push([id, clock, restated === null ? "null" : restated]);
  }
  if (kept.length === 0) return null;
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, kept.length);
  for (const [id, clock, state] of kept) {
    encoding.writeVarUint(e, id);
    encoding.writeVarUint(e, clock);
    encoding.writeVarString(e, state);
  }
  return encoding.toUint8Array(e);
}
