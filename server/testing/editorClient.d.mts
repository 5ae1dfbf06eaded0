import type * as awarenessProtocol from "y-protocols/awareness";
import type * as Y from "yjs";

export declare function seededRandom(seed: number): () => number;
export declare function paragraphs(doc: Y.Doc): string[];
export declare function serviceState(base: string, publicID: string, token: string): Promise<Y.Doc>;
export declare function difference(doc: Y.Doc, reference: Y.Doc): string | null;

export declare class EditorClient {
  constructor(options: {
    bases: string[];
    publicID: string;
    token: string;
    name?: string;
    first?: number;
    onRemoteUpdate?: (update: Uint8Array, client: EditorClient) => void;
  });
  readonly bases: string[];
  readonly publicID: string;
  readonly doc: Y.Doc;
  readonly awareness: awarenessProtocol.Awareness;
  readonly base: string;
  current: number;
  connected: boolean;
  ws: import("ws").WebSocket | null;
  connections: number;
  /** performance.now() when the current socket opened. */
  connectedAt: number;
  agentFrames: number;
  open(): Promise<void>;
  whenConnected(timeoutMs?: number): Promise<void>;
  edit(random: () => number): void;
  moveCursor(position: number): void;
  drop(): void;
  close(): void;
}
