// Test peers: each DocumentManager gets a browser database of its own (a fresh
// fake IndexedDB factory), as if it ran on a different machine.
import { IDBFactory } from "fake-indexeddb";
import WebSocket from "ws";
import * as Y from "yjs";
import type { DocumentSyncApi } from "../api";
import { DocumentManager } from "../DocumentManager";
import type { SocketFactory, SocketLike } from "../DocumentSocketProvider";
import { documentSocketURL } from "../socketUrl";

export const nodeSocket: SocketFactory = (url) => new WebSocket(url) as unknown as SocketLike;

export class Peer {
  readonly factory = new IDBFactory();
  manager: DocumentManager | null = null;

  constructor(
    readonly publicID: string,
    readonly api: DocumentSyncApi,
    readonly baseURL: string,
    readonly token: string,
    readonly createSocket: SocketFactory = nodeSocket,
  ) {}

  /** Opens (or reopens) the document; initialisations must not overlap across peers. */
  async open(): Promise<DocumentManager> {
    (globalThis as { indexedDB?: IDBFactory }).indexedDB = this.factory;
    const manager = new DocumentManager({
      publicID: this.publicID,
      enableWebSocket: true,
      apiClient: this.api,
      websocketURL: documentSocketURL(this.baseURL, this.publicID, this.token),
      hasLocalRecord: async () => false,
      createSocket: this.createSocket,
    });
    this.manager = manager;
    await manager.initialize();
    const error = manager.getState().error;
    if (error) throw error;
    return manager;
  }

  get doc(): Y.Doc {
    return this.manager!.getYDoc();
  }

  async close(): Promise<void> {
    await this.manager?.destroy();
    this.manager = null;
  }
}

/** Texts of all paragraphs, in document order. */
export function paragraphTexts(doc: Y.Doc): string[] {
  return doc
    .getXmlFragment("prosemirror")
    .toArray()
    .filter((n): n is Y.XmlElement => n instanceof Y.XmlElement && n.nodeName === "paragraph")
    .map((p) =>
      p
        .toArray()
        .map((t) => (t instanceof Y.XmlText ? t.toString() : ""))
        .join(""),
    );
}

export async function waitFor(check: () => boolean | Promise<boolean>, timeoutMs: number, what: string): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}
