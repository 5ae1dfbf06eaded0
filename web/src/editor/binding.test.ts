// @vitest-environment jsdom
import { TextSelection } from "prosemirror-state";
import { afterEach, describe, expect, it } from "vitest";
import { seededRandom, seeds } from "../document/testing/seeded";
import * as Y from "yjs";
import { AGENT_YJS_ORIGIN, dispatchAgent } from "../agent";
import { docSchema, getDocumentFragment, validateDoc } from "../document";
import { agentHighlightKey } from "./plugins/agentHighlight";
import { setImageSource } from "./images/imageDrop";
import { doc, makeEditor, p, title, type TestEditor } from "./testing/harness";
import { publicIdToColor } from "./userColor";

const editors: TestEditor[] = [];
afterEach(() => {
  editors.splice(0).forEach((e) => e.destroy());
});
function open(...args: Parameters<typeof makeEditor>) {
  const e = makeEditor(...args);
  editors.push(e);
  return e;
}

/** Two shared documents exchanging every update at once, as over a socket. */
function linkDocs(a: Y.Doc, b: Y.Doc): void {
  a.on("update", (u: Uint8Array, origin: unknown) => origin !== "peer" && Y.applyUpdate(b, u, "peer"));
  b.on("update", (u: Uint8Array, origin: unknown) => origin !== "peer" && Y.applyUpdate(a, u, "peer"));
}

describe("remote changes", () => {
  it("arrive as the smallest change, keeping the local selection", () => {
    const a = open(doc(title("T"), p("one"), p("two"), p("three")));
    const bDoc = new Y.Doc();
    Y.applyUpdate(bDoc, Y.encodeStateAsUpdate(a.ydoc));
    const b = open(doc(title("x")), { ydoc: bDoc });
    linkDocs(a.ydoc, b.ydoc);
    const { view } = a;
    view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, 5)));
    const before = view.state;
    // The peer types at the end of "three".
    const end = b.view.state.doc.content.size - 1;
    b.view.dispatch(b.view.state.tr.insertText("!", end));
    expect(view.state.doc.child(3).textContent).toBe("three!");
    expect(view.state.selection.from).toBe(5);
    // The first two paragraphs are the very same nodes: only the changed one was replaced.
    expect(view.state.doc.child(1)).toBe(before.doc.child(1));
    expect(view.state.doc.child(2)).toBe(before.doc.child(2));
  });
});

describe("agent edit highlights", () => {
  it("tints a view-mode agent edit in the requesting user's colour and drops it later", () => {
    const { view } = open(doc(title("T"), p("abc")), { userId: "user-7" });
    dispatchAgent(view, view.state.tr.insertText("XY", 5));
    const list = agentHighlightKey.getState(view.state)!;
    expect(list.map((h) => [h.from, h.to, h.color])).toEqual([[5, 7, publicIdToColor("user-7")]]);
    const mark = view.dom.querySelector(".mcp-highlight");
    expect(mark?.textContent).toBe("XY");
    expect(mark?.classList.contains(publicIdToColor("user-7"))).toBe(true);
    // Typed text afterwards is not tinted; the highlight follows its text.
    view.dispatch(view.state.tr.insertText("__", 4));
    expect(agentHighlightKey.getState(view.state)!.map((h) => [h.from, h.to])).toEqual([[7, 9]]);
  });

  it("tints edits arriving over the socket as agent edits (type 5) with that user's colour", () => {
    const source = { isHandlingMCPTransaction: false, lastUserEditPublicID: null as string | null };
    const a = open(doc(title("T"), p("abc")), { agentSource: () => source });
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(a.ydoc));
    const b = open(doc(title("x")), { ydoc: remote });
    // The agent adds a paragraph before the existing one.
    b.view.dispatch(b.view.state.tr.insert(3, p("agent")));
    const update = Y.encodeStateAsUpdate(remote, Y.encodeStateVector(a.ydoc));
    source.isHandlingMCPTransaction = true;
    source.lastUserEditPublicID = "u1";
    Y.applyUpdate(a.ydoc, update, "socket");
    source.isHandlingMCPTransaction = false;
    const list = agentHighlightKey.getState(a.view.state)!;
    expect(list).toHaveLength(1);
    expect(a.view.state.doc.textBetween(list[0].from, list[0].to)).toBe("agent");
    expect(list[0].color).toBe(publicIdToColor("u1"));
    // An ordinary remote edit is not highlighted (typed into "abc", outside the agent's words).
    b.view.dispatch(b.view.state.tr.insertText("z", 12));
    Y.applyUpdate(a.ydoc, Y.encodeStateAsUpdate(remote, Y.encodeStateVector(a.ydoc)), "socket");
    expect(a.view.state.doc.child(2).textContent).toBe("azbc");
    expect(agentHighlightKey.getState(a.view.state)!.map((h) => a.view.state.doc.textBetween(h.from, h.to))).toEqual(["agent"]);
  });

  it("tints headless agent edits made to the shared document of an open editor", () => {
    const a = open(doc(title("T"), p("abc")));
    const fragment = getDocumentFragment(a.ydoc);
    a.ydoc.transact(() => {
      const para = new Y.XmlElement("paragraph");
      para.insert(0, [new Y.XmlText("from agent")]);
      fragment.insert(fragment.length, [para]);
    }, AGENT_YJS_ORIGIN);
    const list = agentHighlightKey.getState(a.view.state)!;
    expect(list).toHaveLength(1);
    expect(a.view.state.doc.textBetween(list[0].from, list[0].to)).toBe("from agent");
  });
});

describe("image placeholders", () => {
  it("are completed by image id even after a remote edit moved them", () => {
    const a = open(doc(title("T"), p("x")));
    const remote = new Y.Doc();
    Y.applyUpdate(remote, Y.encodeStateAsUpdate(a.ydoc));
    const b = open(doc(title("x")), { ydoc: remote });
    linkDocs(a.ydoc, remote);
    const img = docSchema.nodes.image.create({ imageId: "img-1", src: "/images/blank.png", loaded: false });
    a.view.dispatch(a.view.state.tr.insert(a.view.state.doc.content.size, img));
    b.view.dispatch(b.view.state.tr.insert(b.view.state.doc.child(0).nodeSize, p("pushed down")));
    expect(setImageSource(a.view, "img-1", "local://doc-1/img-1")).toBe(true);
    let found = 0;
    b.view.state.doc.descendants((n) => {
      if (n.type.name === "image") {
        found++;
        expect(n.attrs).toMatchObject({ src: "local://doc-1/img-1", loaded: true });
      }
    });
    expect(found).toBe(1);
  });
});

describe("convergence", () => {
  it.each(seeds(3))("typing, remote updates and agent edits leave equal valid documents (seed %i)", (seed) => {
    const rand = seededRandom(seed);
    const first = open(doc(title("Doc"), p("alpha"), p("beta")));
    const peers = [first];
    for (let i = 0; i < 2; i++) {
      const y = new Y.Doc();
      Y.applyUpdate(y, Y.encodeStateAsUpdate(first.ydoc));
      peers.push(open(doc(title("x")), { ydoc: y }));
    }
    const pending: { to: number; update: Uint8Array }[] = [];
    peers.forEach((peer, i) =>
      peer.ydoc.on("update", (u: Uint8Array, origin: unknown) => {
        if (origin === "net") return;
        peers.forEach((_, j) => j !== i && pending.push({ to: j, update: u }));
      }),
    );
    const words = ["a", "bc", " ", "def", "\n"];
    for (let step = 0; step < 150; step++) {
      const peer = peers[Math.floor(rand() * peers.length)];
      const { view } = peer;
      const r = rand();
      const size = view.state.doc.content.size;
      const pos = Math.max(1, Math.floor(rand() * size));
      const $pos = view.state.doc.resolve(pos);
      if (r < 0.5 && $pos.parent.inlineContent) {
        view.dispatch(view.state.tr.insertText(words[Math.floor(rand() * words.length)].replace("\n", ""), pos));
      } else if (r < 0.6 && $pos.parent.inlineContent && $pos.parentOffset > 0) {
        view.dispatch(view.state.tr.delete(pos - 1, pos));
      } else if (r < 0.7) {
        dispatchAgent(view, view.state.tr.insert(view.state.doc.content.size, p(`agent ${step}`)));
      } else if (r < 0.75 && view.state.doc.childCount > 3) {
        const second = view.state.doc.child(0).nodeSize;
        view.dispatch(view.state.tr.delete(second, second + view.state.doc.child(1).nodeSize));
      } else {
        // Deliver some of the queued updates, out of order.
        const n = Math.floor(rand() * pending.length);
        for (let k = 0; k < n; k++) {
          const idx = Math.floor(rand() * pending.length);
          const [msg] = pending.splice(idx, 1);
          Y.applyUpdate(peers[msg.to].ydoc, msg.update, "net");
        }
      }
    }
    while (pending.length) {
      const msg = pending.shift()!;
      Y.applyUpdate(peers[msg.to].ydoc, msg.update, "net");
    }
    const json = peers.map((peer) => JSON.stringify(peer.view.state.doc.toJSON().content));
    expect(new Set(json).size).toBe(1);
    for (const peer of peers) {
      expect(validateDoc(peer.view.state.doc)).toBeNull();
      expect(peer.view.state.doc.eq(peer.view.state.schema.nodeFromJSON(peer.view.state.doc.toJSON()))).toBe(true);
    }
  });
});
