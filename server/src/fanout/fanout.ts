// What instances of the service tell each other about a document: a CRDT update one
// of them has already stored, or a change of presence. Every instance holding the
// document in memory applies it and relays it to its own sockets.
import { randomBytes } from "node:crypto";
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";
import { LatencyRecorder } from "./latency.ts";

export type FanoutMessage =
  /** `agent`: the public id of the user whose agent made the change, relayed as an agent edit. */
  | { kind: "update"; publicID: string; update: Uint8Array; agent?: string }
  | { kind: "awareness"; publicID: string; update: Uint8Array }
  /** An instance opened a room: holders of the document answer with their clients' presence. */
  | { kind: "awareness-query"; publicID: string }
  /** Access to the document (to every document when `publicID` is "") may have shrunk. */
  | { kind: "access"; publicID: string };

export type FanoutListener = (message: FanoutMessage) => void;

export interface Fanout {
  readonly engine: "local" | "postgres" | "redis";
  /** Connects and subscribes; messages published by others after this resolves are delivered. */
  start(): Promise<void>;
  /** Sends to every other instance, in publishing order. Never throws: failures are logged. */
  publish(message: FanoutMessage): void;
  subscribe(listener: FanoutListener): () => void;
  /**
   * Called after the subscription was lost and restored: messages sent meanwhile are
   * gone, so what an instance holds in memory must be read again from storage.
   */
  onResync(listener: () => void): () => void;
  /** Publish-to-delivery times of messages from other instances, in milliseconds. */
  readonly latency: LatencyRecorder;
  close(): Promise<void>;
}

const KINDS = ["update", "awareness", "awareness-query", "access"] as const;

/** Wall-clock milliseconds with sub-millisecond precision, comparable between processes of one machine. */
export const now = (): number => performance.timeOrigin + performance.now();

export const newInstanceID = (): string => randomBytes(8).toString("hex");

export interface Envelope {
  instance: string;
  sentAt: number;
  message: FanoutMessage;
}

export function encodeEnvelope(instance: string, message: FanoutMessage, sentAt = now()): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, KINDS.indexOf(message.kind));
  encoding.writeVarString(e, instance);
  encoding.writeFloat64(e, sentAt);
  encoding.writeVarString(e, message.publicID);
  if (message.kind === "update") {
    encoding.writeVarString(e, message.agent ?? "");
    encoding.writeVarUint8Array(e, message.update);
  } else if (message.kind === "awareness") {
    encoding.writeVarUint8Array(e, message.update);
  }
  return encoding.toUint8Array(e);
}

/** Throws on anything that is not a whole envelope. */
export function decodeEnvelope(bytes: Uint8Array): Envelope {
  const d = decoding.createDecoder(bytes);
  const kind = KINDS[decoding.readVarUint(d)];
  if (!kind) throw new Error("unknown fan-out message kind");
  const instance = decoding.readVarString(d);
  const sentAt = decoding.readFloat64(d);
  const publicID = decoding.readVarString(d);
  let message: FanoutMessage;
  if (kind === "update") {
    const agent = decoding.readVarString(d);
    message = { kind, publicID, update: decoding.readVarUint8Array(d), ...(agent ? { agent } : {}) };
  } else if (kind === "awareness") {
    message = { kind, publicID, update: decoding.readVarUint8Array(d) };
  } else {
    message = { kind, publicID };
  }
  if (decoding.hasContent(d)) throw new Error("trailing bytes in fan-out message");
  return { instance, sentAt, message };
}

/**
 * The bookkeeping every engine shares: listeners, dropping what this instance sent
 * itself, and recording how long delivery took.
 */
export abstract class BaseFanout implements Fanout {
  abstract readonly engine: Fanout["engine"];
  readonly latency = new LatencyRecorder();
  readonly instance = newInstanceID();
  private readonly listeners = new Set<FanoutListener>();
  private readonly resyncListeners = new Set<() => void>();

  abstract start(): Promise<void>;
  abstract publish(message: FanoutMessage): void;
  abstract close(): Promise<void>;

  subscribe(listener: FanoutListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  onResync(listener: () => void): () => void {
    this.resyncListeners.add(listener);
    return () => this.resyncListeners.delete(listener);
  }

  protected deliver(bytes: Uint8Array): void {
    let envelope: Envelope;
    try {
      envelope = decodeEnvelope(bytes);
    } catch (err) {
      console.error(`[fanout] dropped a message: ${(err as Error).message}`);
      return;
    }
    if (envelope.instance === this.instance) return;
    this.latency.observe(Math.max(0, now() - envelope.sentAt));
    for (const listener of this.listeners) {
      try {
        listener(envelope.message);
      } catch (err) {
        console.error(`[fanout] a listener failed for ${envelope.message.publicID}:`, (err as Error).message);
      }
    }
  }

  protected resync(): void {
    for (const listener of this.resyncListeners) listener();
  }
}
