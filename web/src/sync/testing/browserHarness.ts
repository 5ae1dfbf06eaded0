// Bundled by the end-to-end tests and injected into the real app's web view,
// so managers run against WebKit's own IndexedDB, WebSocket and fetch. Not part
// of the interface's build.
import * as Y from "yjs";
import { cloudDocumentApi } from "./cloudApi";
import type { DocumentSyncApi } from "../api";
import { DocumentManager } from "../DocumentManager";
import { documentSocketURL } from "../socketUrl";

interface Harness {
  manager: DocumentManager | null;
  calls: string[];
  open(publicID: string, baseURL: string, token: string): Promise<{ error: string | null }>;
  /** Opens and resolves once the socket is connected, with the elapsed milliseconds. */
  openTimed(publicID: string, baseURL: string, token: string): Promise<{ error: string | null; ms: number }>;
  append(text: string): void;
  texts(): string[];
  status(): string;
  close(): Promise<void>;
}

function api(baseURL: string, token: string, calls: string[]): DocumentSyncApi {
  const client = cloudDocumentApi(baseURL, token);
  return {
    getDocumentCurrentContent: (id) => (calls.push("content"), client.getDocumentCurrentContent(id)),
    getDocumentCurrentStateVector: (id) => (calls.push("state-vector"), client.getDocumentCurrentStateVector(id)),
    postDocumentStateUpdate: (id, body) => (calls.push("state-update"), client.postDocumentStateUpdate(id, body)),
  };
}

const harness: Harness = {
  manager: null,
  calls: [],
  async open(publicID, baseURL, token) {
    this.manager = new DocumentManager({
      publicID,
      enableWebSocket: true,
      apiClient: api(baseURL, token, this.calls),
      websocketURL: documentSocketURL(baseURL, publicID, token),
      hasLocalRecord: async () => false,
    });
    await this.manager.initialize();
    return { error: this.manager.getState().error?.message ?? null };
  },
  async openTimed(publicID, baseURL, token) {
    const start = performance.now();
    const opened = this.open(publicID, baseURL, token);
    const manager = this.manager!;
    const connected = new Promise<void>((resolve) => {
      if (manager.getConnectionStatus() === "connected") resolve();
      manager.on("connection-status", (status) => {
        if (status === "connected") resolve();
      });
    });
    const { error } = await opened;
    if (error) return { error, ms: performance.now() - start };
    await connected;
    return { error: null, ms: performance.now() - start };
  },
  append(text) {
    const fragment = this.manager!.getYDoc().getXmlFragment("prosemirror");
    const p = new Y.XmlElement("paragraph");
    p.insert(0, [new Y.XmlText(text)]);
    fragment.insert(fragment.length, [p]);
  },
  texts() {
    return this.manager!.getYDoc()
      .getXmlFragment("prosemirror")
      .toArray()
      .filter((n): n is Y.XmlElement => n instanceof Y.XmlElement && n.nodeName === "paragraph")
      .map((p) =>
        p
          .toArray()
          .map((t) => (t instanceof Y.XmlText ? t.toString() : ""))
          .join(""),
      );
  },
  status() {
    return this.manager?.getConnectionStatus() ?? "none";
  },
  async close() {
    await this.manager?.destroy();
    this.manager = null;
  },
};

(globalThis as { __syncHarness?: Harness }).__syncHarness = harness;
