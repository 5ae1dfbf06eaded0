// A simulated editor for tests and benchmarks: a real Yjs document speaking the app's
// document websocket the way the app's sync layer does (HTTP exchange first, then the
// socket; on every connection it resends what the service may lack since the last
// vector the service told it and asks for what it lacks), switching to the next
// instance of the service when its socket drops.
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";
import WebSocket from "ws";
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";

const SYNC = 0;
const AWARENESS = 1;
const INITIAL_STATE_VECTOR = 4;
const AGENT = 5;
const SYNC_UPDATE = 2;

const b64 = (u) => Buffer.from(u).toString("base64");
const unb64 = (s) => new Uint8Array(Buffer.from(s ?? "", "base64"));

function frame(type, write) {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, type);
  write(e);
  return encoding.toUint8Array(e);
}
const syncFrame = (u) => frame(SYNC, (e) => (encoding.writeVarUint(e, SYNC_UPDATE), encoding.writeVarUint8Array(e, u)));
const awarenessFrame = (u) => frame(AWARENESS, (e) => encoding.writeVarUint8Array(e, u));
const vectorFrame = (v) => frame(INITIAL_STATE_VECTOR, (e) => encoding.writeVarUint8Array(e, v));

/** Deterministic random numbers in [0, 1) from a 32-bit seed (mulberry32). */
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The document's paragraphs as texts: what an editor would show. */
export function paragraphs(doc) {
  return doc
    .getXmlFragment("prosemirror")
    .toArray()
    .filter((n) => n instanceof Y.XmlElement && n.nodeName === "paragraph")
    .map((n) =>
      n
        .toArray()
        .map((t) => (t instanceof Y.XmlText ? t.toString() : ""))
        .join(""),
    );
}

export class EditorClient {
  /**
   * @param {{ bases: string[], publicID: string, token: string, name?: string, first?: number,
   *   onRemoteUpdate?: (update: Uint8Array, client: EditorClient) => void }} options
   *   `onRemoteUpdate` sees every update the service sends, before it is applied.
   *   `bases`: the service's instances (http://...); the client starts on `bases[first]`.
   */
  constructor({ bases, publicID, token, name = "editor", first = 0, onRemoteUpdate }) {
    this.bases = bases;
    this.publicID = publicID;
    this.token = token;
    this.current = first % bases.length;
    this.doc = new Y.Doc();
    this.awareness = new awarenessProtocol.Awareness(this.doc);
    this.awareness.setLocalState({ user: { name, color: "#30bced" }, cursor: null });
    this.knownVector = null;
    this.ws = null;
    this.connected = false;
    this.stopped = false;
    this.connections = 0;
    this.connectedAt = 0;
    this.agentFrames = 0;
    this.onRemoteUpdate = onRemoteUpdate;
    this.doc.on("update", (update, origin) => {
      if (origin !== this) this.send(syncFrame(update));
    });
    this.awareness.on("update", ({ added, updated, removed }, origin) => {
      if (origin === this) return;
      this.send(awarenessFrame(awarenessProtocol.encodeAwarenessUpdate(this.awareness, added.concat(updated, removed))));
    });
  }

  get base() {
    return this.bases[this.current];
  }

  /** The HTTP exchange the app makes when it opens a document, then the socket. */
  async open() {
    const res = await fetch(`${this.base}/document/${this.publicID}/state-update`, {
      method: "POST",
      headers: { "authorization": `Bearer ${this.token}`, "content-type": "application/json" },
      body: JSON.stringify({ stateVectorAsBase64: b64(Y.encodeStateVector(this.doc)), updateAsBase64: b64(Y.encodeStateAsUpdate(this.doc)) }),
    });
    if (res.status !== 200) throw new Error(`state-update answered ${res.status}`);
    const body = await res.json();
    Y.applyUpdate(this.doc, unb64(body.updateAsBase64), this);
    this.knownVector = unb64(body.stateVectorAsBase64);
    this.connect();
    await this.whenConnected();
  }

  whenConnected(timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    return new Promise((resolve, reject) => {
      const check = () => {
        if (this.connected) resolve();
        else if (Date.now() > deadline) reject(new Error(`${this.publicID}: not connected in ${timeoutMs} ms`));
        else setTimeout(check, 10);
      };
      check();
    });
  }

  send(bytes) {
    if (this.connected && this.ws?.readyState === WebSocket.OPEN) this.ws.send(bytes);
  }

  connect() {
    if (this.stopped || this.ws) return;
    const url = `${this.base.replace(/^http/, "ws")}/ws/document/${this.publicID}/${this.doc.clientID}?token=${this.token}`;
    const ws = new WebSocket(url);
    this.ws = ws;
    ws.binaryType = "nodebuffer";
    ws.on("open", () => {
      this.connected = true;
      this.connectedAt = performance.now();
      this.connections++;
      this.send(awarenessFrame(awarenessProtocol.encodeAwarenessUpdate(this.awareness, [this.doc.clientID])));
      const known = this.knownVector?.length ? this.knownVector : null;
      const pending = known ? Y.encodeStateAsUpdate(this.doc, known) : Y.encodeStateAsUpdate(this.doc);
      if (pending.length > 2) this.send(syncFrame(pending));
      if (known) this.send(vectorFrame(known));
    });
    ws.on("message", (data) => this.receive(new Uint8Array(data)));
    ws.on("error", () => {});
    ws.on("close", () => {
      if (this.ws !== ws) return;
      this.ws = null;
      this.connected = false;
      const others = Array.from(this.awareness.getStates().keys()).filter((id) => id !== this.doc.clientID);
      awarenessProtocol.removeAwarenessStates(this.awareness, others, this);
      if (this.stopped) return;
      // Behind one address a dropped socket lands on whichever instance is alive.
      this.current = (this.current + 1) % this.bases.length;
      setTimeout(() => this.connect(), 50 + Math.floor(Math.random() * 100));
    });
  }

  receive(bytes) {
    const d = decoding.createDecoder(bytes);
    const type = decoding.readVarUint(d);
    if (type === SYNC) {
      decoding.readVarUint(d);
      const update = decoding.readVarUint8Array(d);
      this.onRemoteUpdate?.(update, this);
      Y.applyUpdate(this.doc, update, this);
    } else if (type === AWARENESS) {
      awarenessProtocol.applyAwarenessUpdate(this.awareness, decoding.readVarUint8Array(d), this);
    } else if (type === AGENT) {
      this.agentFrames++;
      decoding.readVarString(d);
      decoding.readVarUint(d);
      const update = decoding.readVarUint8Array(d);
      this.onRemoteUpdate?.(update, this);
      Y.applyUpdate(this.doc, update, this);
      awarenessProtocol.applyAwarenessUpdate(this.awareness, decoding.readVarUint8Array(d), this);
    }
  }

  /** One random edit: typing into, deleting from, or adding a paragraph. */
  edit(random) {
    const fragment = this.doc.getXmlFragment("prosemirror");
    const paras = fragment.toArray().filter((n) => n instanceof Y.XmlElement && n.nodeName === "paragraph");
    const roll = random();
    if (paras.length === 0 || roll < 0.1) {
      const p = new Y.XmlElement("paragraph");
      p.insert(0, [new Y.XmlText("")]);
      fragment.insert(fragment.length, [p]);
      return;
    }
    const p = paras[Math.floor(random() * paras.length)];
    let text = p.get(0);
    if (!(text instanceof Y.XmlText)) {
      text = new Y.XmlText("");
      p.insert(0, [text]);
    }
    if (roll < 0.25 && text.length > 0) {
      const at = Math.floor(random() * text.length);
      text.delete(at, Math.min(text.length - at, 1 + Math.floor(random() * 3)));
    } else {
      const word = random()
        .toString(36)
        .slice(2, 2 + 1 + Math.floor(random() * 6));
      text.insert(Math.floor(random() * (text.length + 1)), word);
    }
  }

  /** Presence with a cursor, as the editor publishes it when the selection moves. */
  moveCursor(position) {
    this.awareness.setLocalStateField("cursor", { anchor: position, head: position });
  }

  /** Drops the socket without a goodbye, as a lost network would; the client reconnects. */
  drop() {
    this.ws?.terminate();
  }

  close() {
    this.stopped = true;
    this.connected = false;
    const ws = this.ws;
    this.ws = null;
    ws?.terminate();
    this.awareness.destroy();
  }
}

/** The service's state of a document, over HTTP from instance `base`. */
export async function serviceState(base, publicID, token) {
  const res = await fetch(`${base}/document/${publicID}/current-content`, { headers: { authorization: `Bearer ${token}` } });
  if (res.status !== 200) throw new Error(`current-content answered ${res.status}`);
  const body = await res.json();
  const doc = new Y.Doc();
  Y.applyUpdate(doc, unb64(body.contentAsBase64));
  return doc;
}

/** Why `doc` differs from `reference`, or null when they hold the same state. */
export function difference(doc, reference) {
  const a = b64(Y.encodeStateVector(doc));
  const b = b64(Y.encodeStateVector(reference));
  if (a !== b) {
    const mine = Y.decodeStateVector(Y.encodeStateVector(doc));
    const theirs = Y.decodeStateVector(Y.encodeStateVector(reference));
    const ids = new Set([...mine.keys(), ...theirs.keys()]);
    const gaps = [...ids].filter((id) => mine.get(id) !== theirs.get(id)).map((id) => `${id}: ${mine.get(id) ?? 0} here, ${theirs.get(id) ?? 0} there`);
    return `state vectors differ (${gaps.slice(0, 3).join("; ")})`;
  }
  const x = JSON.stringify(paragraphs(doc));
  const y = JSON.stringify(paragraphs(reference));
  return x === y ? null : `contents differ: ${x.slice(0, 80)} vs ${y.slice(0, 80)}`;
}
