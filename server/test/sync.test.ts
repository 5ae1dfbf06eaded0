import assert from "node:assert/strict";
import { describe, it } from "node:test";
import * as decoding from "lib0/decoding";
import * as encoding from "lib0/encoding";
import WebSocket from "ws";
import * as awarenessProtocol from "y-protocols/awareness";
import * as Y from "yjs";
import { setDocumentRule } from "../src/routes/syncAccess.ts";
import { startService } from "../src/service.ts";
import { freshDatabase, useService } from "./helpers.ts";

const ctx = useService({ devRoutes: true });
const b64 = (u: Uint8Array) => Buffer.from(u).toString("base64");
const unb64 = (s: string) => new Uint8Array(Buffer.from(s, "base64"));

async function devSignIn(base: string, user: string): Promise<{ token: string; publicID: string; email: string }> {
  const res = await fetch(`${base}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) });
  return (await res.json()) as { token: string; publicID: string; email: string };
}

function api(base: string, token: string | null) {
  const headers: Record<string, string> = token ? { authorization: `Bearer ${token}` } : {};
  return {
    get: (path: string) => fetch(`${base}${path}`, { headers }),
    post: (path: string, body: unknown) =>
      fetch(`${base}${path}`, { method: "POST", headers: { ...headers, "content-type": "application/json" }, body: JSON.stringify(body) }),
  };
}

function paragraphs(doc: Y.Doc): string[] {
  return doc
    .getXmlFragment("prosemirror")
    .toArray()
    .filter((n) => n instanceof Y.XmlElement && n.nodeName === "paragraph")
    .map((n) =>
      (n as Y.XmlElement)
        .toArray()
        .map((t) => (t as Y.XmlText).toString())
        .join(""),
    );
}

function appendParagraph(doc: Y.Doc, text: string): void {
  const p = new Y.XmlElement("paragraph");
  p.insert(0, [new Y.XmlText(text)]);
  const f = doc.getXmlFragment("prosemirror");
  f.insert(f.length, [p]);
}

function frame(type: number, write: (e: encoding.Encoder) => void): Uint8Array {
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, type);
  write(e);
  return encoding.toUint8Array(e);
}
const syncFrame = (u: Uint8Array) => frame(0, (e) => (encoding.writeVarUint(e, 2), encoding.writeVarUint8Array(e, u)));

/** A raw test client that records decoded frames. */
class Client {
  readonly ws: WebSocket;
  readonly frames: { type: number; decoder: decoding.Decoder }[] = [];
  readonly opened: Promise<void>;
  readonly closed: Promise<{ code: number; reason: string }>;
  private waiters: (() => void)[] = [];

  constructor(url: string) {
    this.ws = new WebSocket(url);
    this.opened = new Promise((resolve, reject) => {
      this.ws.once("open", () => resolve());
      this.ws.once("error", reject);
    });
    this.closed = new Promise((resolve) => this.ws.once("close", (code, reason) => resolve({ code, reason: reason.toString() })));
    this.ws.on("message", (data: Buffer) => {
      const decoder = decoding.createDecoder(new Uint8Array(data));
      this.frames.push({ type: decoding.readVarUint(decoder), decoder });
      this.waiters.splice(0).forEach((w) => w());
    });
  }

  async next(type: number, timeoutMs = 3000): Promise<decoding.Decoder> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const i = this.frames.findIndex((f) => f.type === type);
      if (i >= 0) return this.frames.splice(i, 1)[0]!.decoder;
      if (Date.now() > deadline) throw new Error(`no frame of type ${type}`);
      await new Promise<void>((r) => {
        this.waiters.push(r);
        setTimeout(r, 50);
      });
    }
  }
}

const wsURL = (base: string, id: string, client: number, token: string | null) =>
  `${base.replace("http", "ws")}/ws/document/${id}/${client}${token ? `?token=${token}` : ""}`;

describe("content exchange over HTTP", () => {
  it("answers 401 without a session, seeds a new document and merges both ways", async () => {
    const base = ctx.svc.url;
    assert.equal((await api(base, null).get("/document/d1/current-content")).status, 401);
    const { token } = await devSignIn(base, "alice");
    const http = api(base, token);

    const first = (await (await http.get("/document/d1/current-content")).json()) as Record<string, string>;
    const server = new Y.Doc();
    Y.applyUpdate(server, unb64(first.contentAsBase64!));
    assert.deepEqual(
      server
        .getXmlFragment("prosemirror")
        .toArray()
        .map((n) => (n as Y.XmlElement).nodeName),
      ["title", "paragraph"],
    );

    // A client that already holds the seed adds a paragraph; the service
    // meanwhile got one from someone else. Each side must end with both.
    const client = new Y.Doc();
    Y.applyUpdate(client, unb64(first.contentAsBase64!));
    const vectorBefore = Y.encodeStateVector(client);
    appendParagraph(client, "mine");
    const other = new Y.Doc();
    Y.applyUpdate(other, unb64(first.contentAsBase64!));
    appendParagraph(other, "theirs");
    await http.post("/document/d1/state-update", { stateVectorAsBase64: "", updateAsBase64: b64(Y.encodeStateAsUpdate(other)) });

    const res = await http.post("/document/d1/state-update", {
      stateVectorAsBase64: b64(Y.encodeStateVector(client)),
      // URL-safe alphabet without padding must be accepted too.
      updateAsBase64: Buffer.from(Y.encodeStateAsUpdate(client, vectorBefore)).toString("base64url"),
    });
    assert.equal(res.status, 200);
    const answer = (await res.json()) as Record<string, string>;
    Y.applyUpdate(client, unb64(answer.updateAsBase64!));
    assert.deepEqual(paragraphs(client).sort(), ["", "mine", "theirs"]);
    const vector = (await (await http.get("/document/d1/current-state-vector")).json()) as Record<string, string>;
    assert.equal(vector.stateVectorAsBase64, answer.stateVectorAsBase64);
    assert.deepEqual(Y.encodeStateVector(client), unb64(vector.stateVectorAsBase64!));
  });

  it("rejects malformed bodies with 400", async () => {
    const { token } = await devSignIn(ctx.svc.url, "alice");
    const http = api(ctx.svc.url, token);
    for (const body of [
      { stateVectorAsBase64: "", updateAsBase64: "***" },
      { stateVectorAsBase64: "", updateAsBase64: b64(new Uint8Array([9, 9, 9])) },
      { stateVectorAsBase64: 5, updateAsBase64: "" },
    ]) {
      assert.equal((await http.post("/document/d2/state-update", body)).status, 400, JSON.stringify(body));
    }
  });
});

describe("document websocket", () => {
  it("relays updates and presence, answers a state vector and announces itself", async () => {
    const base = ctx.svc.url;
    const { token } = await devSignIn(base, "bob");
    const seed = (await (await api(base, token).get("/document/w1/current-content")).json()) as Record<string, string>;
    const mine = new awarenessProtocol.Awareness(new Y.Doc());
    const a = new Client(wsURL(base, "w1", mine.clientID, token));
    const b = new Client(wsURL(base, "w1", 2, token));
    await Promise.all([a.opened, b.opened]);

    // Joining brings the service's own presence, marked isServer.
    const presence = new awarenessProtocol.Awareness(new Y.Doc());
    awarenessProtocol.applyAwarenessUpdate(presence, decoding.readVarUint8Array(await a.next(1)), null);
    assert.ok([...presence.getStates().values()].some((s) => s.isServer === true));
    await b.next(1);

    const doc = new Y.Doc();
    Y.applyUpdate(doc, unb64(seed.contentAsBase64!));
    const sv = Y.encodeStateVector(doc);
    appendParagraph(doc, "hello");
    a.ws.send(syncFrame(Y.encodeStateAsUpdate(doc, sv)));
    const relayed = await b.next(0);
    assert.equal(decoding.readVarUint(relayed), 2);
    const mirror = new Y.Doc();
    Y.applyUpdate(mirror, unb64(seed.contentAsBase64!));
    Y.applyUpdate(mirror, decoding.readVarUint8Array(relayed));
    assert.deepEqual(paragraphs(mirror), ["", "hello"]);

    // A late client sends the vector it learned over HTTP and gets the rest.
    const c = new Client(wsURL(base, "w1", 3, token));
    await c.opened;
    c.ws.send(frame(4, (e) => encoding.writeVarUint8Array(e, unb64(seed.stateVectorAsBase64!))));
    const catchUp = await c.next(0);
    assert.equal(decoding.readVarUint(catchUp), 2);
    const late = new Y.Doc();
    Y.applyUpdate(late, unb64(seed.contentAsBase64!));
    Y.applyUpdate(late, decoding.readVarUint8Array(catchUp));
    assert.deepEqual(paragraphs(late), ["", "hello"]);

    // Presence of a client is relayed, and withdrawn when its socket closes.
    mine.setLocalState({ user: { name: "Bob" } });
    a.ws.send(frame(1, (e) => encoding.writeVarUint8Array(e, awarenessProtocol.encodeAwarenessUpdate(mine, [mine.clientID]))));
    const seen = new awarenessProtocol.Awareness(new Y.Doc());
    awarenessProtocol.applyAwarenessUpdate(seen, decoding.readVarUint8Array(await b.next(1)), null);
    assert.equal(seen.getStates().get(mine.clientID)?.user.name, "Bob");
    a.ws.close();
    awarenessProtocol.applyAwarenessUpdate(seen, decoding.readVarUint8Array(await b.next(1)), null);
    assert.equal(seen.getStates().has(mine.clientID), false);
    mine.destroy();
    presence.destroy();
    seen.destroy();
    b.ws.close();
    c.ws.close();
  });

  it("delivers an agent edit on the service as a type 5 message with the user's id", async () => {
    const base = ctx.svc.url;
    const { token, publicID } = await devSignIn(base, "carol");
    const seed = (await (await api(base, token).get("/document/w2/current-content")).json()) as Record<string, string>;
    const a = new Client(wsURL(base, "w2", 1, token));
    await a.opened;
    const res = await api(base, token).post("/dev/document/w2/agent-edit", { text: "from the agent" });
    assert.equal(res.status, 200);
    const message = await a.next(5);
    assert.equal(decoding.readVarString(message), publicID);
    assert.equal(decoding.readVarUint(message), 2);
    const doc = new Y.Doc();
    Y.applyUpdate(doc, unb64(seed.contentAsBase64!));
    Y.applyUpdate(doc, decoding.readVarUint8Array(message));
    assert.deepEqual(paragraphs(doc), ["", "from the agent"]);
    assert.ok(decoding.readVarUint8Array(message).length > 0, "awareness payload");
    a.ws.close();
  });

  it("closes with 4000 for a missing session, an unknown or a forbidden document", async () => {
    const base = ctx.svc.url;
    const { token } = await devSignIn(base, "dave");
    const previous = setDocumentRule((_db, id) => (id === "unknown" ? "unknown" : id === "secret" ? "forbidden" : "ok"));
    try {
      for (const [id, tok] of [
        ["w3", null],
        ["unknown", token],
        ["secret", token],
      ] as const) {
        const client = new Client(wsURL(base, id, 1, tok));
        assert.equal((await client.closed).code, 4000, id);
      }
    } finally {
      setDocumentRule(previous);
    }
  });

  it("follows the document's rights: a viewer receives edits but cannot make them, a stranger is refused", async () => {
    const base = ctx.svc.url;
    const owner = await devSignIn(base, "olive");
    const viewer = await devSignIn(base, "victor");
    const created = (await (await api(base, owner.token).post("/document", {})).json()) as { publicID: string };
    const id = created.publicID;
    const put = (body: unknown) =>
      fetch(`${base}/document/${id}`, {
        method: "PUT",
        headers: { "authorization": `Bearer ${owner.token}`, "content-type": "application/json" },
        body: JSON.stringify(body),
      });

    const stranger = new Client(wsURL(base, id, 9, viewer.token));
    assert.equal((await stranger.closed).code, 4000);

    assert.equal((await put({ viewAccess: "anyone_with_link" })).status, 200);
    const seed = (await (await api(base, viewer.token).get(`/document/${id}/current-content`)).json()) as Record<string, string>;
    const reader = new Client(wsURL(base, id, 2, viewer.token));
    const writer = new Client(wsURL(base, id, 1, owner.token));
    await Promise.all([reader.opened, writer.opened]);
    await Promise.all([reader.next(1), writer.next(1)]);

    const attempt = new Y.Doc();
    Y.applyUpdate(attempt, unb64(seed.contentAsBase64!));
    const sv = Y.encodeStateVector(attempt);
    appendParagraph(attempt, "viewer edit");
    reader.ws.send(syncFrame(Y.encodeStateAsUpdate(attempt, sv)));
    const posted = await api(base, viewer.token).post(`/document/${id}/state-update`, {
      stateVectorAsBase64: b64(sv),
      updateAsBase64: b64(Y.encodeStateAsUpdate(attempt, sv)),
    });
    assert.equal(posted.status, 200);

    const mine = new Y.Doc();
    Y.applyUpdate(mine, unb64(seed.contentAsBase64!));
    appendParagraph(mine, "owner edit");
    writer.ws.send(syncFrame(Y.encodeStateAsUpdate(mine, sv)));
    const relayed = await reader.next(0);
    decoding.readVarUint(relayed);
    const seen = new Y.Doc();
    Y.applyUpdate(seen, unb64(seed.contentAsBase64!));
    Y.applyUpdate(seen, decoding.readVarUint8Array(relayed));
    assert.deepEqual(paragraphs(seen), ["", "owner edit"]);

    const now = (await (await api(base, owner.token).get(`/document/${id}/current-content`)).json()) as Record<string, string>;
    const stored = new Y.Doc();
    Y.applyUpdate(stored, unb64(now.contentAsBase64!));
    assert.deepEqual(paragraphs(stored), ["", "owner edit"]);
    assert.equal(writer.frames.filter((f) => f.type === 0).length, 0, "nothing of the viewer's was relayed");
    reader.ws.close();
    writer.ws.close();
  });

  it("refuses a malformed update before it touches the document", async () => {
    const base = ctx.svc.url;
    const { token } = await devSignIn(base, "mallory");
    const http = api(base, token);
    const seed = (await (await http.get("/document/m1/current-content")).json()) as Record<string, string>;
    const doc = new Y.Doc();
    Y.applyUpdate(doc, unb64(seed.contentAsBase64!));
    const sv = Y.encodeStateVector(doc);
    appendParagraph(doc, "half");
    // Cut before the delete set at its end: Yjs would integrate the paragraph, then throw.
    const truncated = Y.encodeStateAsUpdate(doc, sv).slice(0, -1);
    const rows = async () => (await ctx.svc.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM yjs_updates WHERE public_id = 'm1'"))!.n;
    const stored = await rows();

    const ws = new Client(wsURL(base, "m1", 1, token));
    await ws.opened;
    ws.ws.send(syncFrame(truncated));
    const posted = await http.post("/document/m1/state-update", { stateVectorAsBase64: "", updateAsBase64: b64(truncated) });
    assert.equal(posted.status, 400);

    const now = (await (await http.get("/document/m1/current-content")).json()) as Record<string, string>;
    const served = new Y.Doc();
    Y.applyUpdate(served, unb64(now.contentAsBase64!));
    assert.deepEqual(paragraphs(served), [""], "the live copy must not run ahead of what is stored");
    assert.equal(await rows(), stored);
    ws.ws.close();
  });

  it("relays presence only for the socket's own client id, under the identity of its session", async () => {
    const base = ctx.svc.url;
    const victim = await devSignIn(base, "pat");
    const attacker = await devSignIn(base, "mallory");
    const state = (id: number, clock: number, json: string) => (e: encoding.Encoder) => {
      encoding.writeVarUint(e, id);
      encoding.writeVarUint(e, clock);
      encoding.writeVarString(e, json);
    };
    const presence = (...entries: ((e: encoding.Encoder) => void)[]) =>
      frame(1, (e) => {
        const inner = encoding.createEncoder();
        encoding.writeVarUint(inner, entries.length);
        entries.forEach((write) => write(inner));
        encoding.writeVarUint8Array(e, encoding.toUint8Array(inner));
      });
    const forged = (name: string) =>
      JSON.stringify({
        user: { name, fullName: name, publicID: victim.publicID, profilePictureURL: "https://evil.example/p.png", color: "#112233" },
        cursor: { anchor: 1, head: 2 },
        isServer: true,
      });
    const v = new Client(wsURL(base, "pr1", 8, victim.token));
    const a = new Client(wsURL(base, "pr1", 7, attacker.token));
    await Promise.all([v.opened, a.opened]);
    v.ws.send(presence(state(8, 1, '{"user":{"name":"Pat"}}')));
    const known = new awarenessProtocol.Awareness(new Y.Doc());
    while (known.getStates().get(8)?.user?.name !== "Pat") {
      awarenessProtocol.applyAwarenessUpdate(known, decoding.readVarUint8Array(await a.next(1)), null);
    }
    known.destroy();
    // Its own state goes through, restamped; a state for someone else and a removal of
    // someone else's do not.
    a.ws.send(presence(state(7, 1, forged("Pat")), state(8, 5, '{"user":{"name":"Forged"}}')));
    a.ws.send(presence(state(8, 9, "null"), state(5, 1, '{"user":{"name":"Nobody"}}')));
    // Frames of one socket are handled in order: once this one is relayed, so were the others.
    a.ws.send(presence(state(7, 2, forged("Pat again"))));
    const relayed = new awarenessProtocol.Awareness(new Y.Doc());
    while (relayed.getStates().get(7)?.cursor?.head !== 2 || relayed.getStates().get(7)?.user?.name !== "Mallory") {
      awarenessProtocol.applyAwarenessUpdate(relayed, decoding.readVarUint8Array(await v.next(1)), null);
    }
    assert.equal(relayed.getStates().get(8), undefined, "nothing about client 8 was relayed to others");
    const stamped = relayed.getStates().get(7)!;
    assert.deepEqual(stamped, {
      user: {
        color: "#112233",
        name: "Mallory",
        publicID: attacker.publicID,
        firstName: "Mallory",
        lastName: "Tester",
        fullName: "Mallory Tester",
        profilePictureURL: null,
      },
      cursor: { anchor: 1, head: 2 },
    });

    // A second socket announcing a client id that an open socket holds is turned away.
    const thief = new Client(wsURL(base, "pr1", 8, attacker.token));
    assert.deepEqual(await thief.closed, { code: 1008, reason: "Client id in use" });

    const observer = new Client(wsURL(base, "pr1", 9, victim.token));
    const seen = new awarenessProtocol.Awareness(new Y.Doc());
    awarenessProtocol.applyAwarenessUpdate(seen, decoding.readVarUint8Array(await observer.next(1)), null);
    const ids = Object.fromEntries([...seen.getStates()].map(([id, st]) => [id, st.user?.publicID]));
    assert.equal(ids[8], victim.publicID);
    assert.equal(ids[7], attacker.publicID);
    assert.equal(ids[5], undefined);

    // Once the holder is gone the id is free again: a client coming back after a drop reconnects.
    v.ws.close();
    await v.closed;
    const back = new Client(wsURL(base, "pr1", 8, victim.token));
    await back.opened;
    await back.next(1);
    assert.equal(back.ws.readyState, WebSocket.OPEN);
    for (const aw of [relayed, seen]) aw.destroy();
    for (const c of [a, observer, back]) c.ws.close();
  });

  it("checks open sockets again when access is taken away or the session ends", { timeout: 15000 }, async () => {
    const base = ctx.svc.url;
    const owner = await devSignIn(base, "rita");
    const guest = await devSignIn(base, "sam");
    const id = ((await (await api(base, owner.token).post("/document", {})).json()) as { publicID: string }).publicID;
    const share = (method: string, body: unknown) =>
      fetch(`${base}/document/${id}/user-document-access`, {
        method,
        headers: { "authorization": `Bearer ${owner.token}`, "content-type": "application/json" },
        body: JSON.stringify(body),
      });
    assert.equal((await share("POST", { emails: [guest.email], accessType: "edit" })).status, 200);
    const seed = (await (await api(base, guest.token).get(`/document/${id}/current-content`)).json()) as Record<string, string>;
    const guestSocket = new Client(wsURL(base, id, 2, guest.token));
    const ownerSocket = new Client(wsURL(base, id, 1, owner.token));
    await Promise.all([guestSocket.opened, ownerSocket.opened]);

    // Down to viewing: the open socket's edits are dropped from now on.
    assert.equal((await share("POST", { emails: [guest.email], accessType: "view" })).status, 200);
    const doc = new Y.Doc();
    Y.applyUpdate(doc, unb64(seed.contentAsBase64!));
    const sv = Y.encodeStateVector(doc);
    appendParagraph(doc, "after the downgrade");
    guestSocket.ws.send(syncFrame(Y.encodeStateAsUpdate(doc, sv)));
    // Access gone: the socket is closed for good.
    assert.equal((await share("DELETE", { emails: [guest.email] })).status, 200);
    assert.equal((await guestSocket.closed).code, 4000);
    const now = (await (await api(base, owner.token).get(`/document/${id}/current-content`)).json()) as Record<string, string>;
    const stored = new Y.Doc();
    Y.applyUpdate(stored, unb64(now.contentAsBase64!));
    assert.deepEqual(paragraphs(stored), [""]);

    // Signing out ends the access of the sockets opened with that session.
    const out = await fetch(`${base}/auth/signout`, { method: "POST", headers: { authorization: `Bearer ${owner.token}` } });
    assert.equal(out.status, 200);
    assert.equal((await ownerSocket.closed).code, 4000);
  });

  it("answers ping with pong on /ws/pingpong", async () => {
    const ws = new WebSocket(`${ctx.svc.url.replace("http", "ws")}/ws/pingpong`);
    const reply = await new Promise<string>((resolve, reject) => {
      ws.once("open", () => ws.send("ping"));
      ws.once("message", (d) => resolve(d.toString()));
      ws.once("error", reject);
    });
    assert.equal(reply, "pong");
    ws.close();
  });
});

describe("durability", () => {
  it("keeps every merged edit across a restart, including after compaction", async () => {
    const database = await freshDatabase({ durable: true });
    let svc = await startService({ database, devRoutes: true });
    const { token } = await devSignIn(svc.url, "erin");
    const doc = new Y.Doc();
    Y.applyUpdate(doc, unb64(((await (await api(svc.url, token).get("/document/p1/current-content")).json()) as any).contentAsBase64));
    const ws = new Client(wsURL(svc.url, "p1", 1, token));
    await ws.opened;
    // More edits than the compaction threshold, sent one frame each.
    for (let i = 0; i < 250; i++) {
      const sv = Y.encodeStateVector(doc);
      appendParagraph(doc, `line ${i}`);
      ws.ws.send(syncFrame(Y.encodeStateAsUpdate(doc, sv)));
    }
    const vector = b64(Y.encodeStateVector(doc));
    for (let i = 0; i < 100; i++) {
      const now = ((await (await api(svc.url, token).get("/document/p1/current-state-vector")).json()) as any).stateVectorAsBase64;
      if (now === vector) break;
      await new Promise((r) => setTimeout(r, 20));
    }
    await svc.close();

    svc = await startService({ database, devRoutes: true });
    try {
      const again = await devSignIn(svc.url, "erin");
      const body = (await (await api(svc.url, again.token).get("/document/p1/current-content")).json()) as any;
      const restored = new Y.Doc();
      Y.applyUpdate(restored, unb64(body.contentAsBase64));
      assert.deepEqual(paragraphs(restored), paragraphs(doc));
      assert.equal(paragraphs(restored).length, 251);
      const rows = (await svc.db.get<{ n: number }>("SELECT COUNT(*) AS n FROM yjs_updates WHERE public_id = 'p1'"))!.n;
      assert.ok(rows < 200, `compacted to ${rows} rows`);
    } finally {
      await svc.close();
    }
  });
});
