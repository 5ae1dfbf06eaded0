// Figures of document sync through the real stand-in service on loopback:
// opening a 10,000-block cloud document without and with a local copy (fetch,
// persist, exchange, connect; no rendering), one keystroke's latency from one
// client to another (p50, p99) and the bytes one keystroke puts on the wire.
// The browser database is fake-indexeddb here, which is slower than a real one.
//   cd web && npx tsx bench/syncNode.bench.ts [--blocks 10000] [--keys 500]
import "fake-indexeddb/auto";
import { parseArgs } from "node:util";
import WebSocket from "ws";
import * as Y from "yjs";
import { toBase64 } from "../src/util/base64";
import type { SocketLike } from "../src/sync/DocumentSocketProvider";
import { Peer, waitFor } from "../src/sync/testing/peers";
import { startStandIn } from "../src/sync/testing/standIn";

const { values } = parseArgs({
  options: { blocks: { type: "string", default: "10000" }, keys: { type: "string", default: "500" }, runs: { type: "string", default: "5" } },
});
const BLOCKS = Number(values.blocks);
const KEYS = Number(values.keys);
const RUNS = Number(values.runs);

const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const median = (xs: number[]) => percentile(xs, 50);
const fmt = (ms: number) => `${ms.toFixed(1)} ms`;

function bigDocument(blocks: number): Uint8Array {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment("prosemirror");
  const title = new Y.XmlElement("title");
  title.insert(0, [new Y.XmlText("Benchmark document")]);
  const nodes: Y.XmlElement[] = [title];
  for (let i = 0; i < blocks; i++) {
    const p = new Y.XmlElement(i % 10 === 0 ? "heading" : "paragraph");
    p.insert(0, [new Y.XmlText(`Block ${i}: the quick brown fox jumps over the lazy dog.`)]);
    nodes.push(p);
  }
  fragment.insert(0, nodes);
  return Y.encodeStateAsUpdate(doc);
}

/** A ws socket that counts the bytes it sends and receives. */
function countingSocket(counter: { sent: number; received: number; frames: number }) {
  return (url: string): SocketLike => {
    const ws = new WebSocket(url);
    const send = ws.send.bind(ws);
    ws.send = ((data: Uint8Array) => {
      counter.sent += data.byteLength;
      counter.frames++;
      send(data);
    }) as typeof ws.send;
    ws.on("message", (data: Buffer) => (counter.received += data.byteLength));
    return ws as unknown as SocketLike;
  };
}

async function main() {
  const service = await startStandIn();
  try {
    const { token } = await service.signIn("bench");
    const api = service.api(token);
    const content = bigDocument(BLOCKS);
    const id = `bench-${BLOCKS}`;
    await api.getDocumentCurrentContent(id); // seeds an empty document
    const seeded = await api.postDocumentStateUpdate(id, { stateVectorAsBase64: "", updateAsBase64: toBase64(content) });
    if (seeded.status !== 200) throw new Error(`seeding answered ${seeded.status}`);
    console.log(`document: ${BLOCKS} blocks, ${(content.byteLength / 1024).toFixed(0)} KiB of CRDT state`);

    const cold: number[] = [];
    const warm: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      const peer = new Peer(id, api, service.url, token);
      let start = performance.now();
      await peer.open();
      await waitFor(() => peer.manager!.getConnectionStatus() === "connected", 10000, "connect");
      cold.push(performance.now() - start);
      await peer.close();
      start = performance.now();
      await peer.open();
      await waitFor(() => peer.manager!.getConnectionStatus() === "connected", 10000, "connect");
      warm.push(performance.now() - start);
      await peer.close();
    }
    console.log(`open, no local copy:   median ${fmt(median(cold))} (runs: ${cold.map((x) => x.toFixed(0)).join(", ")})  goal <= 500 ms`);
    console.log(`open, with local copy: median ${fmt(median(warm))} (runs: ${warm.map((x) => x.toFixed(0)).join(", ")})  goal <= 500 ms`);

    // Keystrokes between two clients of a small document.
    const small = "bench-keys";
    const counterA = { sent: 0, received: 0, frames: 0 };
    const counterB = { sent: 0, received: 0, frames: 0 };
    const a = new Peer(small, api, service.url, token, countingSocket(counterA));
    const b = new Peer(small, api, service.url, token, countingSocket(counterB));
    await a.open();
    await b.open();
    await waitFor(() => a.manager!.getConnectionStatus() === "connected" && b.manager!.getConnectionStatus() === "connected", 5000, "both clients");
    await new Promise((r) => setTimeout(r, 200));
    const paragraph = a.doc.getXmlFragment("prosemirror").get(1) as Y.XmlElement;
    const text = new Y.XmlText();
    paragraph.insert(0, [text]);
    await waitFor(() => ((b.doc.getXmlFragment("prosemirror").get(1) as Y.XmlElement).length ?? 0) > 0, 5000, "setup");

    const latencies: number[] = [];
    const before = { ...counterA };
    const beforeB = { ...counterB };
    for (let i = 0; i < KEYS; i++) {
      const arrived = new Promise<void>((resolve) => {
        const onUpdate = () => {
          b.doc.off("update", onUpdate);
          resolve();
        };
        b.doc.on("update", onUpdate);
      });
      const start = performance.now();
      text.insert(text.length, String.fromCharCode(97 + (i % 26)));
      await arrived;
      latencies.push(performance.now() - start);
    }
    const sentPerKey = (counterA.sent - before.sent) / KEYS;
    const receivedPerKey = (counterB.received - beforeB.received) / KEYS;
    console.log(`keystroke latency A->B over ${KEYS} keys: p50 ${fmt(percentile(latencies, 50))}, p99 ${fmt(percentile(latencies, 99))}  goal p50 <= 20 ms`);
    console.log(
      `bytes per keystroke: ${sentPerKey.toFixed(1)} sent by A, ${receivedPerKey.toFixed(1)} received by B (websocket payload; frame headers add 2 to 8 more)  goal <= 100 bytes`,
    );
    await a.close();
    await b.close();
  } finally {
    await service.stop();
  }
}

await main();
process.exit(0);
