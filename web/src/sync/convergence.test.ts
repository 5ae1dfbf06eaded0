// Several managers editing one cloud document through the real stand-in
// service on loopback, with disconnects, offline edits and restarts.
import "fake-indexeddb/auto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { type StandIn, startStandIn } from "./testing/standIn";
import { nodeSocket, paragraphTexts, Peer, waitFor } from "./testing/peers";
import { seeds, withSeed, type Random } from "../document/testing/seeded";
import { fromBase64 } from "../util/base64";

let service: StandIn;
let token: string;

beforeAll(async () => {
  service = await startStandIn();
  token = (await service.signIn("alice")).token;
}, 30000);
afterAll(async () => {
  await service?.stop();
});

const TOKEN = /<[a-z0-9.]+>/g;

function tokensOf(doc: Y.Doc): string[] {
  return paragraphTexts(doc).flatMap((t) => t.match(TOKEN) ?? []);
}

function textNodes(doc: Y.Doc): Y.XmlText[] {
  const out: Y.XmlText[] = [];
  for (const node of doc.getXmlFragment("prosemirror").toArray()) {
    if (node instanceof Y.XmlElement && node.nodeName === "paragraph") {
      for (const child of node.toArray()) if (child instanceof Y.XmlText) out.push(child);
    }
  }
  return out;
}

function newParagraph(text: string): Y.XmlElement {
  const p = new Y.XmlElement("paragraph");
  p.insert(0, [new Y.XmlText(text)]);
  return p;
}

/** Inserts a token at a token boundary of a random paragraph (never inside another token). */
function insertToken(doc: Y.Doc, rand: Random, token: string): void {
  const fragment = doc.getXmlFragment("prosemirror");
  const paragraphs = fragment.toArray().filter((n): n is Y.XmlElement => n instanceof Y.XmlElement && n.nodeName === "paragraph");
  const p = paragraphs[Math.floor(rand() * paragraphs.length)];
  const text = p.toArray().find((c): c is Y.XmlText => c instanceof Y.XmlText);
  if (!text) {
    p.insert(p.length, [new Y.XmlText(token)]);
    return;
  }
  const s = text.toString();
  const boundaries = [0, ...[...s.matchAll(TOKEN)].map((m) => m.index! + m[0].length)];
  text.insert(boundaries[Math.floor(rand() * boundaries.length)], token);
}

function deleteToken(doc: Y.Doc, rand: Random): string | null {
  const candidates = textNodes(doc).flatMap((t) => [...t.toString().matchAll(TOKEN)].map((m) => ({ t, m })));
  if (candidates.length === 0) return null;
  const { t, m } = candidates[Math.floor(rand() * candidates.length)];
  t.delete(m.index!, m[0].length);
  return m[0];
}

async function serverDoc(id: string): Promise<Y.Doc> {
  const answer = await service.api(token).getDocumentCurrentContent(id);
  const doc = new Y.Doc();
  Y.applyUpdate(doc, fromBase64(answer.data.contentAsBase64!));
  return doc;
}

async function converged(peers: Peer[], id: string): Promise<boolean> {
  const server = await serverDoc(id);
  const reference = JSON.stringify(paragraphTexts(server));
  return peers.every(
    (p) =>
      p.manager!.getConnectionStatus() === "connected" &&
      JSON.stringify(paragraphTexts(p.doc)) === reference &&
      Y.encodeStateVector(p.doc).join() === Y.encodeStateVector(server).join(),
  );
}

async function runSeed(seed: number, rand: Random): Promise<void> {
  const id = `conv-${seed}`;
  const peers = [0, 1, 2].map(() => new Peer(id, service.api(token), service.url, token));
  for (const p of peers) await p.open();
  const inserted = new Set<string>();
  const deleted = new Set<string>();
  let counter = 0;

  for (let step = 0; step < 120; step++) {
    const index = Math.floor(rand() * peers.length);
    const peer = peers[index];
    const socket = peer.manager!.getWebSocketProvider()!;
    const roll = rand();
    if (roll < 0.5) {
      const token = `<p${index}.${counter++}>`;
      insertToken(peer.doc, rand, token);
      inserted.add(token);
    } else if (roll < 0.62) {
      const gone = deleteToken(peer.doc, rand);
      if (gone) deleted.add(gone);
    } else if (roll < 0.7) {
      const token = `<p${index}.${counter++}>`;
      const fragment = peer.doc.getXmlFragment("prosemirror");
      fragment.insert(fragment.length, [newParagraph(token)]);
      inserted.add(token);
    } else if (roll < 0.8) {
      if (socket.shouldConnect) socket.disconnect();
      else socket.connect();
    } else if (roll < 0.85) {
      // The connection drops abruptly; the provider reconnects by itself.
      (socket.ws as unknown as { terminate?: () => void } | null)?.terminate?.();
    } else if (roll < 0.9) {
      // A restart: everything typed must come back from the browser database
      // and reach the service through the opening exchange.
      await peer.close();
      await peer.open();
    } else {
      await new Promise((r) => setTimeout(r, rand() * 30));
    }
    if (rand() < 0.3) await new Promise((r) => setTimeout(r, 1));
  }

  for (const p of peers) p.manager!.getWebSocketProvider()!.connect();
  await waitFor(() => converged(peers, id), 15000, `seed ${seed} to converge`);
  const expected = [...inserted].filter((t) => !deleted.has(t)).sort();
  for (const p of peers) expect(tokensOf(p.doc).sort(), `seed ${seed}`).toEqual(expected);
  // Every token appears exactly once: nothing was duplicated by a resend.
  expect(new Set(tokensOf(peers[0].doc)).size).toBe(tokensOf(peers[0].doc).length);
  for (const p of peers) await p.close();
}

describe("cloud document sync through the stand-in", () => {
  it.each(seeds(12))(
    "seed %i: three managers with random edits, disconnects and restarts converge without loss",
    (seed) => withSeed(seed, (rand) => runSeed(seed, rand)),
    20000,
  );

  it("edits made offline reach the service after reconnecting", async () => {
    const a = new Peer("offline-1", service.api(token), service.url, token);
    const b = new Peer("offline-1", service.api(token), service.url, token);
    await a.open();
    await b.open();
    await waitFor(() => a.manager!.getConnectionStatus() === "connected", 5000, "a to connect");
    a.manager!.getWebSocketProvider()!.disconnect();
    await waitFor(() => a.manager!.getConnectionStatus() === "disconnected", 5000, "a to disconnect");
    const fragment = a.doc.getXmlFragment("prosemirror");
    fragment.insert(fragment.length, [newParagraph("typed offline")]);
    await new Promise((r) => setTimeout(r, 100));
    expect(paragraphTexts(b.doc)).not.toContain("typed offline");
    a.manager!.getWebSocketProvider()!.connect();
    await waitFor(() => paragraphTexts(b.doc).includes("typed offline"), 5000, "the offline edit to reach b");
    expect(paragraphTexts(await serverDoc("offline-1"))).toContain("typed offline");
    await a.close();
    await b.close();
  }, 20000);

  it("a document opened a second time loads from the browser database and still runs the exchange", async () => {
    const calls: string[] = [];
    const api = service.api(token);
    const spied = {
      getDocumentCurrentContent: (id: string) => (calls.push("content"), api.getDocumentCurrentContent(id)),
      getDocumentCurrentStateVector: (id: string) => (calls.push("state-vector"), api.getDocumentCurrentStateVector(id)),
      postDocumentStateUpdate: (id: string, body: Parameters<typeof api.postDocumentStateUpdate>[1]) => (
        calls.push("state-update"),
        api.postDocumentStateUpdate(id, body)
      ),
    };
    const peer = new Peer("reopen-1", spied, service.url, token);
    await peer.open();
    expect(calls).toEqual(["content", "state-vector", "state-update"]);
    const fragment = peer.doc.getXmlFragment("prosemirror");
    fragment.insert(fragment.length, [newParagraph("kept locally")]);
    // Another client changes the document while this one is closed.
    peer.manager!.getWebSocketProvider()!.disconnect();
    await peer.close();
    const other = new Peer("reopen-1", api, service.url, token);
    await other.open();
    const otherFragment = other.doc.getXmlFragment("prosemirror");
    otherFragment.insert(otherFragment.length, [newParagraph("from elsewhere")]);
    await waitFor(async () => paragraphTexts(await serverDoc("reopen-1")).includes("from elsewhere"), 5000, "the service");
    await other.close();

    calls.length = 0;
    await peer.open();
    expect(calls).toEqual(["state-vector", "state-update"]);
    expect(paragraphTexts(peer.doc)).toEqual(expect.arrayContaining(["kept locally", "from elsewhere"]));
    await waitFor(async () => paragraphTexts(await serverDoc("reopen-1")).includes("kept locally"), 5000, "the service");
    await peer.close();
  }, 20000);

  it("applies an agent edit on the service with the flags set only while it is applied", async () => {
    const { token: carol, publicID: carolID } = await service.signIn("carol");
    const peer = new Peer("agent-1", service.api(carol), service.url, carol);
    await peer.open();
    await waitFor(() => peer.manager!.getConnectionStatus() === "connected", 5000, "connect");
    const provider = peer.manager!.getWebSocketProvider()!;
    const seen: [boolean, string | null][] = [];
    peer.doc.on("update", () => seen.push([provider.isHandlingMCPTransaction, provider.lastUserEditPublicID]));
    const res = await fetch(`${service.url}/dev/document/agent-1/agent-edit`, {
      method: "POST",
      headers: { authorization: `Bearer ${carol}` },
      body: JSON.stringify({ text: "agent wrote this" }),
    });
    expect(res.status).toBe(200);
    await waitFor(() => paragraphTexts(peer.doc).includes("agent wrote this"), 5000, "the agent edit");
    expect(seen).toEqual([[true, carolID]]);
    expect(provider.isHandlingMCPTransaction).toBe(false);
    expect(provider.lastUserEditPublicID).toBe(carolID);
    await peer.close();
  }, 20000);

  it("stops reconnecting after the service closes with 4000", async () => {
    let sockets = 0;
    const peer = new Peer("denied-1", service.api("not-a-token"), service.url, "not-a-token", (url) => {
      sockets++;
      return nodeSocket(url);
    });
    await peer.open();
    // 401 on the content fetch: the document opens empty, without an error.
    expect(peer.manager!.getState()).toMatchObject({ isLoading: false, error: null });
    await waitFor(() => sockets === 1 && peer.manager!.getWebSocketProvider()!.shouldConnect === false, 5000, "close 4000");
    await new Promise((r) => setTimeout(r, 600));
    expect(sockets).toBe(1);
    expect(peer.manager!.getConnectionStatus()).toBe("disconnected");
    await peer.close();
  }, 20000);

  it("nothing typed is lost when the service crashes and comes back", async () => {
    const dir = mkdtempSync(join(tmpdir(), "sync-crash-"));
    let crashing = await startStandIn({ dbPath: join(dir, "svc.sqlite") });
    const port = Number(new URL(crashing.url).port);
    try {
      const { token: t } = await crashing.signIn("dora");
      const peers = [0, 1].map(() => new Peer("crash-1", crashing.api(t), crashing.url, t));
      for (const p of peers) await p.open();
      const typed: string[] = [];
      const type = (p: Peer, text: string) => {
        const fragment = p.doc.getXmlFragment("prosemirror");
        fragment.insert(fragment.length, [newParagraph(text)]);
        typed.push(text);
      };
      for (let i = 0; i < 20; i++) type(peers[i % 2], `before ${i}`);
      await crashing.crash();
      for (let i = 0; i < 10; i++) type(peers[i % 2], `during ${i}`);
      crashing = await startStandIn({ dbPath: join(dir, "svc.sqlite"), port });
      const after = crashing;
      await waitFor(
        async () => {
          const answer = await after.api(t).getDocumentCurrentContent("crash-1");
          if (answer.status !== 200) return false;
          const server = new Y.Doc();
          Y.applyUpdate(server, fromBase64(answer.data.contentAsBase64!));
          const texts = paragraphTexts(server);
          return peers.every((p) => JSON.stringify(paragraphTexts(p.doc)) === JSON.stringify(texts)) && typed.every((x) => texts.includes(x));
        },
        15000,
        "the clients to refill the restarted service",
      );
      for (const p of peers) await p.close();
    } finally {
      await crashing.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  }, 30000);
});
