// Images the agent wrote wait for the user before their address is fetched: a
// prompt-injected agent could otherwise carry the document off in an image
// address the moment it writes it, before anyone reviews the change. An image
// is held while it came in with an agent edit (whichever road: this view, the
// binding, the socket), or while its address is in a pending change record
// (after a reload, or from another replica). Accepting the change or pressing
// "Load image" lets it load. Which addresses need holding at all is the
// loading rule's business (images/policy.ts).
import type { Node as PMNode } from "prosemirror-model";
import { Plugin, PluginKey, type Transaction } from "prosemirror-state";
import { Decoration, DecorationSet } from "prosemirror-view";
import type * as Y from "yjs";
import { AGENT_TRANSACTION_META } from "../../agent";
import { imageDecision } from "../../images/policy";
import { changesMap, listChanges } from "../../review/model";
import { insertedRanges } from "../plugins/agentHighlight";

interface GateState {
  held: DecorationSet;
  /** Addresses written in changes still pending. */
  pending: ReadonlySet<string>;
  /** Addresses written in changes decided (accepted or rejected), and none pending. */
  decided: ReadonlySet<string>;
  /** Addresses the user chose to load. */
  released: ReadonlySet<string>;
}

export const agentImageGateKey = new PluginKey<GateState>("tessel-agent-image-gate");
const RECORDS = "tessel-agent-image-records";
const RELEASE = "tessel-agent-image-release";

export interface HeldImageSpec {
  heldAgentImage: true;
  src: string;
}

function imageSources(json: unknown, out: Set<string>): void {
  if (!json || typeof json !== "object") return;
  const node = json as { type?: unknown; attrs?: { src?: unknown }; content?: unknown };
  if (node.type === "image" && typeof node.attrs?.src === "string") out.add(node.attrs.src);
  if (Array.isArray(node.content)) for (const child of node.content) imageSources(child, out);
}

/** Image addresses of the agent's recorded changes: those still pending, and those only decided. */
export function recordedAgentImages(ydoc: Y.Doc): { pending: Set<string>; decided: Set<string> } {
  const pending = new Set<string>();
  const decided = new Set<string>();
  for (const change of listChanges(ydoc)) {
    const into = change.status === "pending" ? pending : decided;
    for (const block of change.after ?? []) imageSources(block, into);
  }
  for (const src of pending) decided.delete(src);
  return { pending, decided };
}

function heldDecoration(pos: number, node: PMNode): Decoration {
  const spec: HeldImageSpec = { heldAgentImage: true, src: node.attrs.src };
  return Decoration.node(pos, pos + node.nodeSize, {}, spec);
}

function needsHolding(src: unknown, documentId: string, released: ReadonlySet<string>): boolean {
  return typeof src === "string" && !released.has(src) && imageDecision(src, { writer: "agent", documentId }) !== "load";
}

function imagesIn(doc: PMNode, from: number, to: number, want: (node: PMNode) => boolean): Decoration[] {
  const out: Decoration[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.type.name === "image" && pos >= from && want(node)) out.push(heldDecoration(pos, node));
    return true;
  });
  return out;
}

function without(set: DecorationSet, drop: (src: string) => boolean): DecorationSet {
  const gone = set.find(undefined, undefined, (spec) => drop((spec as HeldImageSpec).src));
  return gone.length ? set.remove(gone) : set;
}

export function agentImageGatePlugin(options: { ydoc: Y.Doc; documentId: string }): Plugin<GateState> {
  const { ydoc, documentId } = options;
  return new Plugin<GateState>({
    key: agentImageGateKey,
    state: {
      init(_config, state) {
        const { pending, decided } = recordedAgentImages(ydoc);
        const released = new Set<string>();
        const held = DecorationSet.create(
          state.doc,
          imagesIn(state.doc, 0, state.doc.content.size, (n) => pending.has(n.attrs.src) && needsHolding(n.attrs.src, documentId, released)),
        );
        return { held, pending, decided, released };
      },
      apply(tr: Transaction, prev: GateState) {
        let { held, pending, decided, released } = prev;
        held = held.map(tr.mapping, tr.doc);
        const release = tr.getMeta(RELEASE) as string | undefined;
        if (release !== undefined) {
          released = new Set([...released, release]);
          held = without(held, (src) => src === release);
        }
        const records = tr.getMeta(RECORDS) as { pending: Set<string>; decided: Set<string> } | undefined;
        if (records) {
          ({ pending, decided } = records);
          held = without(held, (src) => decided.has(src));
          const have = new Set(held.find().map((d) => d.from));
          if (pending.size > 0) {
            const found = imagesIn(tr.doc, 0, tr.doc.content.size, (n) => pending.has(n.attrs.src) && needsHolding(n.attrs.src, documentId, released));
            held = held.add(
              tr.doc,
              found.filter((d) => !have.has(d.from)),
            );
          }
        }
        const agent = !!tr.getMeta(AGENT_TRANSACTION_META);
        // Only an agent's edit or a pending image is held: a key typed otherwise looks at nothing.
        if (tr.docChanged && (agent || pending.size > 0)) {
          const add: Decoration[] = [];
          for (const r of insertedRanges(tr)) {
            add.push(...imagesIn(tr.doc, r.from, r.to, (n) => (agent || pending.has(n.attrs.src)) && needsHolding(n.attrs.src, documentId, released)));
          }
          if (add.length) {
            const have = new Set(held.find().map((d) => d.from));
            held = held.add(
              tr.doc,
              add.filter((d) => !have.has(d.from)),
            );
          }
        }
        return held === prev.held && pending === prev.pending && released === prev.released ? prev : { held, pending, decided, released };
      },
    },
    props: {
      decorations: (state) => agentImageGateKey.getState(state)?.held ?? null,
    },
    view(view) {
      // Records change inside shared-document transactions the binding may be
      // handling right then; read them once it is done.
      const map = changesMap(ydoc);
      let scheduled = false;
      let destroyed = false;
      const observer = () => {
        if (scheduled) return;
        scheduled = true;
        queueMicrotask(() => {
          scheduled = false;
          if (!destroyed) view.dispatch(view.state.tr.setMeta(RECORDS, recordedAgentImages(ydoc)).setMeta("addToHistory", false));
        });
      };
      map.observe(observer);
      return {
        destroy() {
          destroyed = true;
          map.unobserve(observer);
        },
      };
    },
  });
}

/** The user chose to load this address (in this editor, until it closes). */
export function releaseAgentImage(tr: Transaction, src: string): Transaction {
  return tr.setMeta(RELEASE, src).setMeta("addToHistory", false);
}

export function isHeld(decorations: readonly Decoration[]): boolean {
  return decorations.some((d) => (d.spec as Partial<HeldImageSpec>).heldAgentImage === true);
}
