// Review of agent changes without a web view, on a 10,000-block document:
// - recording: the cost of turning one agent line edit into a change record
//   (block diff, anchors, the record's write), apart from the edit itself;
// - typing with the changes pending: one typed character dispatched to an
//   editor view (jsdom) with the editor's state and plugins, review mode on, with
//   0 and with 200 pending changes side by side (state update and DOM update);
// - rejecting one change of the 200 (shared document write, and the editor's
//   update through its binding).
//   cd web && npx tsx bench/reviewNode.bench.ts [--blocks 10000] [--changes 200] [--keys 200]
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { JSDOM } from "jsdom";

const dom = new JSDOM("<!doctype html><html><body></body></html>", { url: "http://localhost/" });
Object.assign(globalThis, {
  window: dom.window,
  document: dom.window.document,
  navigator: dom.window.navigator,
  Node: dom.window.Node,
  Element: dom.window.Element,
  HTMLElement: dom.window.HTMLElement,
  localStorage: dom.window.localStorage,
  CustomEvent: dom.window.CustomEvent,
  addEventListener: dom.window.addEventListener.bind(dom.window),
  removeEventListener: dom.window.removeEventListener.bind(dom.window),
  dispatchEvent: dom.window.dispatchEvent.bind(dom.window),
  getComputedStyle: dom.window.getComputedStyle.bind(dom.window),
  requestAnimationFrame: (f: () => void) => setTimeout(f, 0),
});

const { values } = parseArgs({
  options: { blocks: { type: "string", default: "10000" }, changes: { type: "string", default: "200" }, keys: { type: "string", default: "200" } },
});
const BLOCKS = Number(values.blocks);
const CHANGES = Number(values.changes);
const KEYS = Number(values.keys);

const Y = await import("yjs");
const { TextSelection } = await import("prosemirror-state");
const { EditorView } = await import("prosemirror-view");
const { docSchema, writeDocToYDoc } = await import("../src/document");
const { DocumentAccessor, replaceLine } = await import("../src/agent");
const { recordAgentChange, rejectChanges, pendingChanges, writeReviewMode } = await import("../src/review/model");
const { createEditorState } = await import("../src/editor/createEditorState");
const { narrowRemoteTransaction } = await import("../src/editor/plugins/remoteChange");

const N = docSchema.nodes;
function makeDoc() {
  const blocks = [N.title.create(null, docSchema.text("Review copy"))];
  for (let i = 0; i < BLOCKS; i++) blocks.push(N.paragraph.create(null, docSchema.text(`Block ${i}: the quick brown fox jumps over the lazy dog.`)));
  return N.doc.create(null, blocks);
}

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `mean ${(xs.reduce((a, b) => a + b, 0) / xs.length).toFixed(3)} ms, p50 ${q(0.5).toFixed(3)} ms, p95 ${q(0.95).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms`;
};

function setup(pending: number, withView = true) {
  const ydoc = new Y.Doc();
  writeDocToYDoc(makeDoc(), ydoc);
  const session = { documentPublicId: "bench", documentTitle: "Bench", documentEmojiIcon: null, userPublicID: "u" };
  const recordTimes: number[] = [];
  const step = Math.floor(BLOCKS / Math.max(1, pending));
  for (let i = 0; i < pending; i++) {
    const accessor = new DocumentAccessor(ydoc);
    const before = accessor.doc;
    const r = replaceLine({ target: { mode: "headless", accessor }, session }, { markup: `Agent rewrote block ${i}.`, format: "md", line: 1 + i * step });
    if (!r.success) throw new Error(JSON.stringify(r));
    const t0 = performance.now();
    recordAgentChange(ydoc, before, accessor.doc, { chatSessionId: "s", turnId: `t${i % 10}`, tool: "replace_line" });
    recordTimes.push(performance.now() - t0);
  }
  if (!withView) return { ydoc, view: null as unknown as InstanceType<typeof EditorView>, recordTimes };
  writeReviewMode("bench", true);
  const mount = document.body.appendChild(document.createElement("div"));
  // The editor's own state (every behaviour, review included) and its way of
  // taking the binding's remote updates.
  const made = createEditorState({ ydoc, documentId: "bench", canEdit: true, mayPopulate: false, openLink: () => {} });
  if (made.kind !== "ready") throw new Error("editor state not ready");
  const view = new EditorView(mount, {
    state: made.state,
    dispatchTransaction(this: InstanceType<typeof EditorView>, tr) {
      this.updateState(this.state.apply(narrowRemoteTransaction(this.state, tr, null)));
    },
  });
  return { ydoc, view, recordTimes };
}

function typing(view: InstanceType<typeof EditorView>): number[] {
  const doc = view.state.doc;
  let at = 0;
  let index = Math.floor(doc.childCount / 2) + 1;
  doc.forEach((b, off, i) => {
    if (i === index) at = off + b.nodeSize - 1;
  });
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, at)));
  const times: number[] = [];
  for (let k = 0; k < KEYS; k++) {
    const t0 = performance.now();
    view.dispatch(view.state.tr.insertText("x"));
    times.push(performance.now() - t0);
  }
  index = 0;
  return times;
}

const none = setup(0);
const busy = setup(CHANGES);
console.log(`review benchmark: ${BLOCKS} blocks, ${CHANGES} pending changes, ${KEYS} keystrokes (jsdom, no paint)`);
console.log(`record one change (goal <= 1 ms):          ${stats(busy.recordTimes)}`);
const decorated = busy.view.dom.querySelectorAll(".review-inserted").length;
console.log(`marked blocks in the editor:               ${decorated}`);
const plain = typing(none.view);
const pending = typing(busy.view);
console.log(`keystroke, 0 pending:                      ${stats(plain)}`);
console.log(`keystroke, ${CHANGES} pending (goal p95 <= 16 ms): ${stats(pending)}`);

function rejectTwenty(ydoc: InstanceType<typeof Y.Doc>): number[] {
  const times: number[] = [];
  for (let i = 0; i < 20; i++) {
    const change = pendingChanges(ydoc)[i * 7];
    const t0 = performance.now();
    const out = rejectChanges(ydoc, [change.id]);
    times.push(performance.now() - t0);
    if (out.decided.length !== 1) throw new Error(`reject refused: ${JSON.stringify(out.refused)}`);
  }
  return times;
}
console.log(`reject one change, no editor:              ${stats(rejectTwenty(setup(CHANGES, false).ydoc))}`);
const rejectTimes: number[] = [];
for (let i = 0; i < 20; i++) {
  const change = pendingChanges(busy.ydoc)[i * 7];
  const t0 = performance.now();
  const out = rejectChanges(busy.ydoc, [change.id]);
  rejectTimes.push(performance.now() - t0);
  if (out.decided.length !== 1) throw new Error(`reject refused: ${JSON.stringify(out.refused)}`);
}
console.log(`reject one change, editor bound (goal <= 16 ms): ${stats(rejectTimes)}`);
await new Promise((r) => setTimeout(r, 0));
console.log(`marked blocks after 20 rejects:            ${busy.view.dom.querySelectorAll(".review-inserted").length}`);
