// Binary messages of the document websocket. Every frame starts with a
// variable-length message type; payloads use lib0's length-prefixed byte arrays
// and strings, which is what the service's decoder expects.
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";

export const MESSAGE_SYNC = 0;
export const MESSAGE_AWARENESS = 1;
const MESSAGE_RECEIVE_INITIAL_STATE_VECTOR = 4;
export const MESSAGE_MCP_SYNC_AND_AWARENESS = 5;

/** Sub-type of a sync message carrying a CRDT update; the only one we speak. */
export const SYNC_UPDATE = 2;

type SocketMessage =
  | { type: typeof MESSAGE_SYNC; syncType: number; payload: Uint8Array }
  | { type: typeof MESSAGE_AWARENESS; update: Uint8Array }
  | { type: typeof MESSAGE_RECEIVE_INITIAL_STATE_VECTOR; stateVector: Uint8Array }
  | {
      type: typeof MESSAGE_MCP_SYNC_AND_AWARENESS;
      userPublicID: string;
      syncType: number;
      payload: Uint8Array;
      awareness: Uint8Array;
    }
  | { type: number; unknown: true };

export function encodeSyncUpdate(update: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, MESSAGE_SYNC);
  encoding.writeVarUint(encoder, SYNC_UPDATE);
  encoding.writeVarUint8Array(encoder, update);
  return encoding.toUint8Array(encoder);
}

export function encodeAwareness(awarenessUpdate: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, MESSAGE_AWARENESS);
  encoding.writeVarUint8Array(encoder, awarenessUpdate);
  return encoding.toUint8Array(encoder);
}

export function encodeInitialStateVector(stateVector: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, MESSAGE_RECEIVE_INITIAL_STATE_VECTOR);
  encoding.writeVarUint8Array(encoder, stateVector);
  return encoding.toUint8Array(encoder);
}

export function encodeAgentEdit(userPublicID: string, update: Uint8Array, awarenessUpdate: Uint8Array): Uint8Array {
  const encoder = encoding.createEncoder();
  encoding.writeVarUint(encoder, MESSAGE_MCP_SYNC_AND_AWARENESS);
  encoding.writeVarString(encoder, userPublicID);
  encoding.writeVarUint(encoder, SYNC_UPDATE);
  encoding.writeVarUint8Array(encoder, update);
  encoding.writeVarUint8Array(encoder, awarenessUpdate);
  return encoding.toUint8Array(encoder);
}

/** Decodes one frame; throws on a truncated frame. */
export function decodeMessage(frame: Uint8Array): SocketMessage {
  const decoder = decoding.createDecoder(frame);
  const type = decoding.readVarUint(decoder);
  switch (type) {
    case MESSAGE_SYNC: {
      const syncType = decoding.readVarUint(decoder);
      return { type, syncType, payload: decoding.readVarUint8Array(decoder) };
    }
    case MESSAGE_AWARENESS:
      return { type, update: decoding.readVarUint8Array(decoder) };
    case MESSAGE_RECEIVE_INITIAL_STATE_VECTOR:
      return { type, stateVector: decoding.readVarUint8Array(decoder) };
    case MESSAGE_MCP_SYNC_AND_AWARENESS: {
      const userPublicID = decoding.readVarString(decoder);
      const syncType = decoding.readVarUint(decoder);
      const payload = decoding.readVarUint8Array(decoder);
      return { type, userPublicID, syncType, payload, awareness: decoding.readVarUint8Array(decoder) };
    }
    default:
      return { type, unknown: true };
  }
}
