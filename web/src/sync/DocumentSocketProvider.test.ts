import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";
import { DocumentSocketProvider } from "./DocumentSocketProvider";
import { decodeMessage, encodeAgentEdit, encodeSyncUpdate } from "./messages";
import { FakeSocket } from "./testing/fakeSocket";

const URL = "ws://svc.test/ws/document/doc1?token=t";

function remoteUpdate(text: string): Uint8Array {
  const doc = new Y.Doc();
  doc.getText("t").insert(0, text);
  return Y.encodeStateAsUpdate(doc);
}

let log: unknown[][];
function provider(doc = new Y.Doc()) {
  return new DocumentSocketProvider(URL, doc, { createSocket: FakeSocket.factory, log: (...a) => log.push(a) });
}

beforeEach(() => {
  FakeSocket.reset();
  log = [];
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("DocumentSocketProvider", () => {
  it("connects at once to the URL with the client id as session, and sends only while open", async () => {
    const doc = new Y.Doc();
    const p = provider(doc);
    const socket = FakeSocket.last();
    expect(socket.url).toBe(`ws://svc.test/ws/document/doc1/${doc.clientID}?token=t`);
    expect(p.sessionID).toBe(String(doc.clientID));
    doc.getText("t").insert(0, "offline");
    expect(socket.sent).toHaveLength(0);
    socket.open();
    doc.getText("t").insert(0, "x");
    // Its own presence first, then the edit.
    expect(socket.sent.map((f) => decodeMessage(f).type)).toEqual([1, 0]);
    // A remote update is applied with the provider as origin and not echoed.
    socket.receive(encodeSyncUpdate(remoteUpdate("remote")));
    expect(doc.getText("t").toString()).toContain("remote");
    expect(socket.sent).toHaveLength(2);
    await p.destroy();
  });

  it("sets the agent flags only while a type 5 message is applied, even when applying fails", async () => {
    const doc = new Y.Doc();
    const p = provider(doc);
    FakeSocket.last().open();
    const during: boolean[] = [];
    doc.on("update", () => during.push(p.isHandlingMCPTransaction));
    const awareness = new awarenessProtocol.Awareness(new Y.Doc());
    awareness.setLocalState({ user: { name: "agent" } });
    const presence = awarenessProtocol.encodeAwarenessUpdate(awareness, [awareness.clientID]);
    FakeSocket.last().receive(encodeAgentEdit("u1", remoteUpdate("agent"), presence));
    expect(during).toEqual([true]);
    expect(p.isHandlingMCPTransaction).toBe(false);
    expect(p.lastUserEditPublicID).toBe("u1");
    expect(p.awareness.getStates().get(awareness.clientID)).toEqual({ user: { name: "agent" } });

    FakeSocket.last().receive(encodeAgentEdit("u2", new Uint8Array([0xff, 0xff, 0xff]), presence));
    expect(p.isHandlingMCPTransaction).toBe(false);
    expect(p.lastUserEditPublicID).toBe("u2");
    awareness.destroy();
    await p.destroy();
  });

  it("drops a sync sub-type other than 2 and logs unknown types", async () => {
    const doc = new Y.Doc();
    const p = provider(doc);
    FakeSocket.last().open();
    FakeSocket.last().receive(new Uint8Array([0, 1, 0]));
    FakeSocket.last().receive(new Uint8Array([2, 0]));
    expect(log.map((l) => String(l[1] ?? l[0]))).toEqual([expect.stringContaining("Unexpected sync message type: 1"), "Unable to compute message"]);
    await p.destroy();
  });

  it("reconnects with backoff after failed attempts and stops after close code 4000", async () => {
    const p = provider();
    for (const wait of [200, 400, 800]) {
      FakeSocket.last().fail();
      vi.advanceTimersByTime(wait);
    }
    expect(FakeSocket.created).toHaveLength(4);
    // Four failures in a row: 1600 ms; five: the 2500 ms cap.
    for (const wait of [1600, 2500]) {
      FakeSocket.last().fail();
      const before = FakeSocket.created.length;
      vi.advanceTimersByTime(wait - 1);
      expect(FakeSocket.created).toHaveLength(before);
      vi.advanceTimersByTime(1);
      expect(FakeSocket.created).toHaveLength(before + 1);
    }

    FakeSocket.last().open();
    expect(p.wsUnsuccessfulReconnects).toBe(0);
    FakeSocket.last().serverClose(4000);
    vi.advanceTimersByTime(60000);
    expect(FakeSocket.created).toHaveLength(6);
    expect(p.shouldConnect).toBe(false);
    p.connect();
    expect(FakeSocket.created).toHaveLength(7);
    await p.destroy();
  });

  it("closes a connection that stays silent for over 30 s, then reconnects", async () => {
    const p = provider();
    const statuses: string[] = [];
    p.on("status", ({ status }) => statuses.push(status));
    FakeSocket.last().open();
    vi.advanceTimersByTime(29000);
    FakeSocket.last().receive(new Uint8Array([1, 1, 0])); // an empty presence update
    vi.advanceTimersByTime(29000);
    expect(statuses).toEqual(["connected"]);
    vi.advanceTimersByTime(3000);
    await vi.advanceTimersByTimeAsync(200);
    expect(statuses).toEqual(["connected", "disconnected", "connecting"]);
    expect(FakeSocket.created).toHaveLength(2);
    expect(String(log[0][0])).toContain("no message received in a long time");
    await p.destroy();
  });

  it("forgets the other clients' presence when the connection closes", async () => {
    const p = provider();
    FakeSocket.last().open();
    const other = new awarenessProtocol.Awareness(new Y.Doc());
    other.setLocalState({ user: { name: "peer" } });
    const frame = new Uint8Array([1, ...lengthPrefixed(awarenessProtocol.encodeAwarenessUpdate(other, [other.clientID]))]);
    FakeSocket.last().receive(frame);
    expect(p.awareness.getStates().has(other.clientID)).toBe(true);
    FakeSocket.last().serverClose(1006);
    expect(p.awareness.getStates().has(other.clientID)).toBe(false);
    other.destroy();
    await p.destroy();
  });
});

function lengthPrefixed(bytes: Uint8Array): number[] {
  const out: number[] = [];
  let n = bytes.length;
  while (n > 127) {
    out.push((n & 127) | 128);
    n >>>= 7;
  }
  out.push(n);
  return [...out, ...bytes];
}
