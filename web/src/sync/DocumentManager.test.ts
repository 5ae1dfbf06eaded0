import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import type { DocumentSyncApi, ServiceAnswer } from "./api";
import { toBase64 } from "../util/base64";
import { DocumentManager, type DocumentManagerConfig } from "./DocumentManager";
import { decodeMessage } from "./messages";
import { FakeSocket } from "./testing/fakeSocket";
import { paragraphTexts, waitFor } from "./testing/peers";

function contentWith(...texts: string[]): Y.Doc {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment("prosemirror");
  fragment.insert(0, [new Y.XmlElement("title")]);
  for (const text of texts) {
    const p = new Y.XmlElement("paragraph");
    p.insert(0, [new Y.XmlText(text)]);
    fragment.insert(fragment.length, [p]);
  }
  return doc;
}

/** A service holding one shared document, with per-operation status overrides. */
function fakeService(server: Y.Doc, status: Partial<Record<keyof DocumentSyncApi, number>> = {}) {
  const calls: string[] = [];
  const answer = <T>(op: keyof DocumentSyncApi, data: T): ServiceAnswer<T> => {
    calls.push(op);
    return { status: status[op] ?? 200, data };
  };
  const api: DocumentSyncApi = {
    getDocumentCurrentContent: async () => answer("getDocumentCurrentContent", { contentAsBase64: toBase64(Y.encodeStateAsUpdate(server)) }),
    getDocumentCurrentStateVector: async () => answer("getDocumentCurrentStateVector", { stateVectorAsBase64: toBase64(Y.encodeStateVector(server)) }),
    postDocumentStateUpdate: async (_id, body) => {
      if ((status.postDocumentStateUpdate ?? 200) === 200) Y.applyUpdate(server, Buffer.from(body.updateAsBase64, "base64"));
      return answer("postDocumentStateUpdate", {
        stateVectorAsBase64: toBase64(Y.encodeStateVector(server)),
        updateAsBase64: toBase64(Y.encodeStateAsUpdate(server, Buffer.from(body.stateVectorAsBase64, "base64"))),
      });
    },
  };
  return { api, calls };
}

let n = 0;
function cloudManager(api: DocumentSyncApi, extra: Partial<DocumentManagerConfig> = {}) {
  return new DocumentManager({
    publicID: `doc-${++n}`,
    enableWebSocket: true,
    apiClient: api,
    websocketURL: `ws://svc.test/ws/document/doc-${n}?token=t`,
    hasLocalRecord: async () => false,
    createSocket: FakeSocket.factory,
    ...extra,
  });
}

beforeEach(() => FakeSocket.reset());

describe("DocumentManager opening a cloud document", () => {
  it.each([
    // [content status, expected error, is400Error, socket opened]
    [401, null, false, true],
    [404, "Document not found: 404", true, false],
    [403, "Document not found: 403", true, false],
    [500, "Failed to fetch document: 500", false, false],
  ] as const)("content answer %i", async (status, error, is400, socket) => {
    const { api } = fakeService(contentWith("x"), { getDocumentCurrentContent: status });
    const manager = cloudManager(api);
    const errors: string[] = [];
    manager.on("error", (e) => errors.push(e.message));
    await manager.initialize();
    expect(manager.getState()).toMatchObject({ isLoading: false, is400Error: is400 });
    expect(manager.getState().error?.message ?? null).toBe(error);
    expect(errors).toEqual(error ? [error] : []);
    expect(FakeSocket.created.length > 0).toBe(socket);
    await manager.destroy();
  });

  it("fails with Document is empty when the service has no content", async () => {
    const manager = cloudManager(fakeService(new Y.Doc()).api);
    await manager.initialize();
    expect(manager.getState().error?.message).toBe("Document is empty");
    await manager.destroy();
  });

  it.each([
    ["getDocumentCurrentStateVector", 500, "State synchronization failed: Failed to fetch state vector: 500"],
    ["postDocumentStateUpdate", 503, "State synchronization failed: Failed to apply update: 503"],
  ] as const)("a failing %s stops before the socket", async (op, status, message) => {
    const manager = cloudManager(fakeService(contentWith("x"), { [op]: status }).api);
    await manager.initialize();
    expect(manager.getState().error?.message).toBe(message);
    expect(FakeSocket.created).toHaveLength(0);
    await manager.destroy();
  });

  it.each(["getDocumentCurrentStateVector", "postDocumentStateUpdate"] as const)("401 from %s skips the exchange silently and still connects", async (op) => {
    const manager = cloudManager(fakeService(contentWith("x"), { [op]: 401 }).api);
    await manager.initialize();
    expect(manager.getState().error).toBeNull();
    expect(manager.stateVector).toBeNull();
    expect(FakeSocket.created).toHaveLength(1);
    await manager.destroy();
  });

  it("fetches, persists, exchanges, connects and then sends the service's vector", async () => {
    const server = contentWith("from service");
    const { api, calls } = fakeService(server);
    const manager = cloudManager(api);
    const events: string[] = [];
    manager.on("document-loaded", () => events.push("document-loaded"));
    manager.on("sync-complete", () => events.push("sync-complete"));
    manager.on("connection-status", (s) => events.push(s));
    await manager.initialize();
    expect(calls).toEqual(["getDocumentCurrentContent", "getDocumentCurrentStateVector", "postDocumentStateUpdate"]);
    expect(paragraphTexts(manager.getYDoc())).toEqual(["from service"]);
    FakeSocket.last().open();
    expect(events).toEqual(["document-loaded", "sync-complete", "connecting", "connected"]);
    expect(manager.isReady()).toBe(true);
    const type4 = FakeSocket.last()
      .sent.map(decodeMessage)
      .find((m) => m.type === 4);
    expect(type4).toEqual({ type: 4, stateVector: Y.encodeStateVector(server) });
    FakeSocket.last().serverClose(1006);
    expect(manager.getConnectionStatus()).toBe("disconnected");
    await manager.destroy();
  });

  it("records a socket error only when the service was never reached", async () => {
    const manager = cloudManager(fakeService(contentWith("x")).api);
    await manager.initialize();
    FakeSocket.last().onerror?.({});
    expect(manager.getState()).toMatchObject({ connectionStatus: "error" });
    expect(manager.getState().error?.message).toBe("WebSocket connection error");
    await manager.destroy();

    const reached = cloudManager(fakeService(contentWith("x")).api);
    await reached.initialize();
    FakeSocket.last().open();
    FakeSocket.last().onerror?.({});
    expect(reached.getState().error).toBeNull();
    await reached.destroy();
  });
});

describe("DocumentManager for a local document", () => {
  it("opens a brand-new local document without the empty failure and keeps its edits", async () => {
    const manager = new DocumentManager({ publicID: "local-new", enableWebSocket: true });
    await manager.initialize();
    expect(manager.getState()).toMatchObject({ isLoading: false, error: null, isLocalDocument: true });
    const fragment = manager.getYDoc().getXmlFragment("prosemirror");
    fragment.insert(0, [new Y.XmlElement("title"), new Y.XmlElement("paragraph")]);
    (fragment.get(1) as Y.XmlElement).insert(0, [new Y.XmlText("saved")]);
    await manager.destroy();

    const reopened = new DocumentManager({ publicID: "local-new", enableWebSocket: true });
    await reopened.initialize();
    expect(reopened.getState().error).toBeNull();
    expect(paragraphTexts(reopened.getYDoc())).toEqual(["saved"]);
    await reopened.destroy();
  });

  it("reopens a local document that was opened once and left empty", async () => {
    for (let i = 0; i < 2; i++) {
      const manager = new DocumentManager({ publicID: "local-untouched", enableWebSocket: true });
      await manager.initialize();
      expect(manager.getState().error).toBeNull();
      await manager.destroy();
    }
  });

  it("reports missing browser storage as its error instead of loading forever", async () => {
    const saved = Object.getOwnPropertyDescriptor(globalThis, "indexedDB")!;
    delete (globalThis as { indexedDB?: IDBFactory }).indexedDB;
    try {
      const manager = new DocumentManager({ publicID: "local-nowhere", enableWebSocket: true });
      const errors: string[] = [];
      manager.on("error", (e) => errors.push(e.message));
      await manager.initialize();
      expect(manager.getState()).toMatchObject({ isLoading: false });
      expect(errors).toEqual(["Browser storage is unavailable"]);
      await manager.destroy();
    } finally {
      Object.defineProperty(globalThis, "indexedDB", saved);
    }
  });

  it("follows another window's edits of the same document", async () => {
    const a = new DocumentManager({ publicID: "local-shared", enableWebSocket: true });
    const b = new DocumentManager({ publicID: "local-shared", enableWebSocket: true });
    const other = new DocumentManager({ publicID: "local-other", enableWebSocket: true });
    await a.initialize();
    await b.initialize();
    await other.initialize();
    const fragment = a.getYDoc().getXmlFragment("prosemirror");
    const p = new Y.XmlElement("paragraph");
    p.insert(0, [new Y.XmlText("typed in window a")]);
    fragment.insert(0, [new Y.XmlElement("title"), p]);
    await waitFor(() => paragraphTexts(b.getYDoc()).includes("typed in window a"), 3000, "window b");
    // A window opened later catches up through the sync request.
    const late = new DocumentManager({ publicID: "local-shared", enableWebSocket: false });
    await late.initialize();
    await waitFor(() => paragraphTexts(late.getYDoc()).includes("typed in window a"), 3000, "the late window");
    expect(other.getYDoc().getXmlFragment("prosemirror").length).toBe(0);
    await Promise.all([a.destroy(), b.destroy(), other.destroy(), late.destroy()]);
  });
});
