// Run by web/bench/longdocProfile.mjs in Node over jsdom (never imported by the
// app): the long-document actions of the real-app benchmark without WebKit, so
// the editor's own script time can be profiled cheaply and repeatably.
import { TextSelection } from "prosemirror-state";
import * as Y from "yjs";
import { buildLineMap, replaceLine, deleteLine, insertLine } from "../../agent";
import type { OperationContext } from "../../agent/ops/context";
import { docSchema, writeDocToYDoc } from "../../document";
import { pendingChanges, recordAgentChange, rejectChanges, writeReviewMode } from "../../review/model";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";
import { bigDoc } from "./benchHarness";
import { patchLayout } from "./harness";
import { withFoldOutline } from "./longdocFixtures";
import { headingCollapseKey } from "../plugins/headingCollapse";

function openDoc(blocks: number, review: boolean, foldOutline = false) {
  patchLayout();
  const documentId = `profile-${Math.random().toString(36).slice(2)}`;
  writeReviewMode(documentId, review);
  const ydoc = new Y.Doc();
  writeDocToYDoc(foldOutline ? withFoldOutline(bigDoc(blocks)) : bigDoc(blocks), ydoc);
  const host = document.createElement("div");
  document.body.appendChild(host);
  const t0 = performance.now();
  const made = createEditorState({ ydoc, documentId, canEdit: true, mayPopulate: true, openLink: () => {}, extraPlugins: { afterSlash: menuPlugins() } });
  if (made.kind !== "ready") throw new Error("editor state not ready");
  const session = mountEditorView({ mount: host, state: made.state, editable: true, documentId, ydoc });
  const ms = performance.now() - t0;
  return { view: session.view, ydoc, documentId, ms, destroy: () => (session.destroy(), host.remove()) };
}

function plainParagraphFrom(doc: typeof docSchema.topNodeType extends never ? never : import("prosemirror-model").Node, index: number): number {
  for (let i = Math.max(1, index); i < doc.childCount; i++) {
    const b = doc.child(i);
    if (b.type === docSchema.nodes.paragraph && b.childCount === 1 && b.firstChild!.marks.length === 0) return i;
  }
  throw new Error("no plain paragraph");
}

function blockEnd(doc: import("prosemirror-model").Node, index: number): number {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos + doc.child(index).nodeSize - 1;
}

export function openMs(blocks: number): number {
  const ed = openDoc(blocks, false);
  ed.destroy();
  return ed.ms;
}

export function pasteMs(blocks: number, html: string): { ms: number; blocks: number } {
  const ed = openDoc(blocks, false);
  const view = ed.view;
  const end = blockEnd(view.state.doc, plainParagraphFrom(view.state.doc, Math.floor(view.state.doc.childCount / 2)));
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
  const t0 = performance.now();
  view.pasteHTML(html);
  const ms = performance.now() - t0;
  const after = view.state.doc.childCount;
  ed.destroy();
  return { ms, blocks: after };
}

export function rejectMs(blocks: number, count: number, rejects: number): { setupMs: number; ms: number[] } {
  const ed = openDoc(blocks, true);
  const { view, ydoc, documentId } = ed;
  const ctx: OperationContext = {
    target: { mode: "view", view, ydoc },
    session: { documentPublicId: documentId, documentTitle: "Profile", documentEmojiIcon: null, userPublicID: "bench" },
  };
  const s0 = performance.now();
  const n = view.state.doc.childCount;
  for (let i = count - 1; i >= 0; i--) {
    const index = plainParagraphFrom(view.state.doc, 1 + Math.floor((i * (n - 20)) / count));
    const line = buildLineMap(view.state.doc).find((l) => l.nodeIndex === index && l.elementType === "block")?.lineNumber;
    if (line === undefined) throw new Error(`no line for block ${index}`);
    const tool = i % 5 === 3 ? "insert_line" : i % 5 === 4 ? "delete_line" : "replace_line";
    const before = view.state.doc;
    const r =
      tool === "insert_line"
        ? insertLine(ctx, { markup: `Added before ${index}.`, format: "md", line })
        : tool === "delete_line"
          ? deleteLine(ctx, { line })
          : replaceLine(ctx, { markup: `Rewrote ${index} in **plainer** words.`, format: "md", line });
    if (!r.success) throw new Error(`${tool}: ${JSON.stringify(r)}`);
    recordAgentChange(ydoc, before, view.state.doc, { chatSessionId: "bench", turnId: `turn-${Math.floor(i / 20)}`, tool });
  }
  const setupMs = performance.now() - s0;
  const ms: number[] = [];
  for (let k = 0; k < rejects; k++) {
    const pending = pendingChanges(ydoc);
    const t0 = performance.now();
    const out = rejectChanges(ydoc, [pending[(k * 7) % pending.length].id]);
    ms.push(performance.now() - t0);
    if (out.decided.length !== 1) throw new Error("reject refused");
  }
  ed.destroy();
  return { setupMs, ms };
}

/** Folds and unfolds the first heading of the document (over all the rest) `times` times, as its chevron does. */
export function foldMs(blocks: number, times: number): { hidden: number; fold: number[]; unfold: number[] } {
  const ed = openDoc(blocks, false, true);
  const view = ed.view;
  let id: string | null = null;
  view.state.doc.forEach((b) => {
    if (!id && b.type === docSchema.nodes.heading && b.attrs.level === 1) id = b.attrs.publicId as string;
  });
  if (!id) throw new Error("no heading to fold");
  const fold: number[] = [];
  const unfold: number[] = [];
  let hidden = 0;
  for (let i = 0; i < times; i++) {
    for (const into of [fold, unfold]) {
      const t0 = performance.now();
      view.dispatch(view.state.tr.setMeta("headingCollapseToggle", id));
      into.push(performance.now() - t0);
      hidden = Math.max(hidden, headingCollapseKey.getState(view.state)!.ranges.length);
    }
  }
  ed.destroy();
  return { hidden, fold, unfold };
}
