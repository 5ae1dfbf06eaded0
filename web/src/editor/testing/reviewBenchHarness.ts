// Loaded into the real web view by web/bench/reviewWebkit.mjs: mounts the
// editor on a generated document with review mode on, makes agent line edits
// through the view and records them, times real keystrokes and rejects to the
// next paint. Nothing of the app imports it, so it never reaches the bundle.
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { buildLineMap, deleteLine, insertLine, replaceLine, type ToolResult } from "../../agent";
import type { OperationContext } from "../../agent/ops/context";
import { writeDocToYDoc } from "../../document";
import { pendingChanges, recordAgentChange, rejectChanges, writeReviewMode } from "../../review/model";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";
import { benchHost, bigDoc } from "./benchHarness";
import { BLOCK_GROUP_CLASS, GROUP_BODY_CLASS } from "../grouping/blockGroups";

/** The top-level block elements of an editor element, through the wrappers they are drawn in. */
const blockElements = (root: Element): Element[] =>
  Array.from(root.children).flatMap((c) =>
    c.classList.contains(BLOCK_GROUP_CLASS) ? Array.from(c.querySelector(`:scope > .${GROUP_BODY_CLASS}`)?.children ?? []) : [c],
  );

const DOCUMENT_ID = "bench-review";

/** Resolves after the frame that follows now has been painted. */
const painted = () => new Promise<number>((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0)));

// WebKit coarsens performance.now() (to 1 ms here), too coarse for calls of
// well under a millisecond. A timed call starts on a tick's edge, and the
// rest of the tick it ends in is measured by spinning until the next one.
let tick = 0;
let spinsPerMs = 0;

function calibrate() {
  let step = Infinity;
  for (let i = 0; i < 20; i++) {
    const a = performance.now();
    let b = a;
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  tick = step;
  if (tick < 0.05) return;
  let t = performance.now();
  while (performance.now() === t);
  t = performance.now();
  const end = t + 20 * tick;
  let n = 0;
  while (performance.now() < end) n++;
  spinsPerMs = n / (20 * tick);
}

/** The call's result, its duration, and when it started. */
function timed<T>(fn: () => T): { value: T; ms: number; start: number } {
  if (!tick) calibrate();
  if (tick < 0.05) {
    const t0 = performance.now();
    const value = fn();
    return { value, ms: performance.now() - t0, start: t0 };
  }
  const edge = performance.now();
  while (performance.now() === edge);
  const t0 = performance.now();
  const value = fn();
  const t1 = performance.now();
  let n = 0;
  while (performance.now() === t1) n++;
  return { value, ms: Math.max(0, t1 + tick - n / spinsPerMs - t0), start: t0 };
}

let current: { view: EditorView; ydoc: Y.Doc; caretBlock: number; destroy(): void } | null = null;

/** Key events waiting for the transaction that applies them (their event time stamps). */
let keyStart: number | null = null;
const keyTimes: number[] = [];
const scriptTimes: number[] = [];
/** From the key event to the transaction that carries it: WebKit's own editing and the view reading the DOM. */
const toDispatchTimes: number[] = [];
const keyWaiters: { count: number; resolve: () => void }[] = [];

function keyPainted(ms: number) {
  keyTimes.push(ms);
  for (const w of keyWaiters.splice(0)) {
    if (keyTimes.length >= w.count) w.resolve();
    else keyWaiters.push(w);
  }
}

/** Resolves once `count` keys have been timed to their paint. */
function waitKeys(count: number): Promise<void> {
  if (keyTimes.length >= count) return Promise.resolve();
  return new Promise((resolve) => keyWaiters.push({ count, resolve }));
}

function onKeyDown(e: KeyboardEvent) {
  // The event's stamp is when WebKit took the key, so queueing before the handler counts.
  keyStart = e.timeStamp > 0 && e.timeStamp <= performance.now() ? e.timeStamp : performance.now();
}

async function open(blocks: number): Promise<number> {
  current?.destroy();
  const host = benchHost();
  writeReviewMode(DOCUMENT_ID, true);
  const ydoc = new Y.Doc();
  writeDocToYDoc(bigDoc(blocks), ydoc);
  const t0 = performance.now();
  const made = createEditorState({
    ydoc,
    documentId: DOCUMENT_ID,
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    extraPlugins: { afterSlash: menuPlugins() },
  });
  if (made.kind !== "ready") throw new Error("editor state not ready");
  const session = mountEditorView({ mount: host, state: made.state, editable: true, documentId: DOCUMENT_ID, ydoc });
  const view = session.view;
  // Time each transaction the view takes: the script cost of a keystroke, and
  // the moment a pending key reached the document.
  const dispatch = view.dispatch.bind(view);
  view.dispatch = (tr) => {
    const t = performance.now();
    dispatch(tr);
    if (keyStart !== null && tr.docChanged) {
      scriptTimes.push(performance.now() - t);
      toDispatchTimes.push(t - keyStart);
      const start = keyStart;
      keyStart = null;
      void painted().then((p) => keyPainted(p - start));
    }
  };
  view.dom.addEventListener("keydown", onKeyDown, true);
  const t1 = await painted();
  const caretBlock = plainParagraphFrom(view, Math.floor(view.state.doc.childCount / 2) + 1);
  current = {
    view,
    ydoc,
    caretBlock,
    destroy: () => {
      view.dom.removeEventListener("keydown", onKeyDown, true);
      session.destroy();
      host.remove();
    },
  };
  return t1 - t0;
}

/** The first top-level plain paragraph at or after `index`. */
function plainParagraphFrom(view: EditorView, index: number): number {
  const doc = view.state.doc;
  for (let i = index; i < doc.childCount; i++) {
    const b = doc.child(i);
    if (b.type.name === "paragraph" && b.childCount === 1 && b.firstChild!.marks.length === 0) return i;
  }
  throw new Error(`no plain paragraph after block ${index}`);
}

/** Focuses the editor with the caret at the end of the block kept for typing; clears the key times. */
async function caretForTyping(): Promise<void> {
  const { view, caretBlock } = current!;
  let end = 0;
  view.state.doc.forEach((b, off, i) => {
    if (i === caretBlock) end = off + b.nodeSize - 1;
  });
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)).scrollIntoView());
  keyStart = null;
  keyTimes.length = 0;
  scriptTimes.length = 0;
  toDispatchTimes.length = 0;
  await painted();
}

/**
 * `count` agent line edits spread over the document (replacements, with an
 * insert and a removal in every five), each recorded as the chat records a
 * tool call. The edits go bottom-up so the blocks still to be edited keep
 * their place; the block kept for typing is never touched. Returns the time of
 * each recordAgentChange call alone, and from that call to the next paint
 * (the review marks rebuilt and drawn).
 */
async function agentEdits(count: number): Promise<{ record: number[]; recordToPaint: number[] }> {
  const { view, ydoc, caretBlock } = current!;
  const ctx: OperationContext = {
    target: { mode: "view", view, ydoc },
    session: { documentPublicId: DOCUMENT_ID, documentTitle: "Benchmark", documentEmojiIcon: null, userPublicID: "bench" },
  };
  const record: number[] = [];
  const recordToPaint: number[] = [];
  const blocks = view.state.doc.childCount;
  for (let i = count - 1; i >= 0; i--) {
    let index = plainParagraphFrom(view, 1 + Math.floor((i * (blocks - 2)) / count));
    if (index === caretBlock) index = plainParagraphFrom(view, index + 1);
    const line = buildLineMap(view.state.doc).find((l) => l.nodeIndex === index && l.elementType === "block")?.lineNumber;
    if (line === undefined) throw new Error(`no line for block ${index}`);
    const tool = i % 5 === 3 ? "insert_line" : i % 5 === 4 ? "delete_line" : "replace_line";
    const before = view.state.doc;
    let result: ToolResult;
    if (tool === "insert_line") result = insertLine(ctx, { markup: `The agent added a line before block ${index}.`, format: "md", line });
    else if (tool === "delete_line") result = deleteLine(ctx, { line });
    else result = replaceLine(ctx, { markup: `The agent rewrote block ${index} in **plainer** words.`, format: "md", line });
    if (!result.success) throw new Error(`${tool} at line ${line}: ${JSON.stringify(result)}`);
    const {
      value: change,
      ms,
      start,
    } = timed(() => recordAgentChange(ydoc, before, view.state.doc, { chatSessionId: "bench", turnId: `turn-${Math.floor(i / 20)}`, tool }));
    record.push(ms);
    if (!change) throw new Error(`${tool} at line ${line} changed nothing`);
    recordToPaint.push((await painted()) - start);
  }
  return { record, recordToPaint };
}

/**
 * Rejects `count` pending changes one at a time, from the call to the next
 * paint, and checks each change's controls left the page by then. Returns
 * those times and the time of the call alone.
 */
async function rejects(count: number): Promise<{ toPaint: number[]; call: number[] }> {
  const { view, ydoc } = current!;
  const toPaint: number[] = [];
  const call: number[] = [];
  for (let i = 0; i < count; i++) {
    const pending = pendingChanges(ydoc);
    const change = pending[(i * 7) % pending.length];
    const { value: out, ms, start } = timed(() => rejectChanges(ydoc, [change.id]));
    call.push(ms);
    if (out.decided.length !== 1) throw new Error(`reject refused: ${JSON.stringify(out.refused)}`);
    toPaint.push((await painted()) - start);
    if (view.dom.querySelector(`.review-change[data-review-change="${change.id}"]`)) throw new Error(`change ${change.id} still shown after its reject`);
  }
  return { toPaint, call };
}

/**
 * The editor's document as it stands, copied into a plain editable element
 * with the editor's styles and no script of ours, the caret at the end of the
 * block kept for typing: keys typed there time WebKit's own editing, layout and
 * paint of the same page, the floor under the editor's figures.
 */
async function plainCopy(): Promise<void> {
  const { view, caretBlock } = current!;
  const copy = document.createElement("div");
  copy.className = "tessel-editor";
  copy.contentEditable = "true";
  copy.spellcheck = false;
  copy.innerHTML = view.dom.innerHTML;
  const host = view.dom.parentElement!;
  view.dom.style.display = "none";
  host.appendChild(copy);
  const block = blockElements(copy)[caretBlock] as HTMLElement;
  copy.addEventListener("keydown", onKeyDown, true);
  copy.addEventListener("input", () => {
    const start = keyStart ?? performance.now();
    keyStart = null;
    void painted().then((p) => keyPainted(p - start));
  });
  copy.focus();
  const text = block.lastChild!;
  getSelection()!.collapse(text, text.nodeType === Node.TEXT_NODE ? (text as Text).length : text.childNodes.length);
  block.scrollIntoView({ block: "center" });
  keyStart = null;
  keyTimes.length = 0;
  await painted();
}

/**
 * In the plain copy (after `plainCopy`): puts a paragraph back beside a block
 * in the middle `count` times, as a reject does, from the insertion to the next
 * paint: WebKit's own layout and paint of one block added to the page.
 */
async function plainInserts(count: number): Promise<number[]> {
  const copy = document.querySelector(".bench-host > .tessel-editor:not(.ProseMirror)") as HTMLElement;
  const times: number[] = [];
  for (let i = 0; i < count; i++) {
    const blocks = blockElements(copy);
    const ref = blocks[Math.floor(blocks.length / 2) + i * 7];
    const t0 = performance.now();
    const p = document.createElement("p");
    p.textContent = "A paragraph put back in its place.";
    ref.before(p);
    times.push((await painted()) - t0);
  }
  return times;
}

function marks() {
  const dom = current!.view.dom;
  return {
    pending: pendingChanges(current!.ydoc).length,
    inserted: dom.querySelectorAll(".review-inserted").length,
    controls: dom.querySelectorAll(".review-change").length,
    removed: dom.querySelectorAll(".review-removed").length,
  };
}

declare global {
  interface Window {
    __reviewBench: unknown;
  }
}
window.__reviewBench = {
  open,
  caretForTyping,
  plainCopy,
  plainInserts,
  agentEdits,
  rejects,
  marks,
  waitKeys,
  keyTimes: () => keyTimes.slice(),
  scriptTimes: () => scriptTimes.slice(),
  toDispatchTimes: () => toDispatchTimes.slice(),
  clockStep: () => (calibrate(), tick),
  close: () => current?.destroy(),
};
