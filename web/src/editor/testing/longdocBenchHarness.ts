// Loaded into the real web view by web/bench/longdoc-webkit.mjs (never imported
// by the app). Mounts the editor on generated long documents and stamps real
// key presses and scripted actions (fold, reject, paste, open) in the page:
// each stamp holds the start, the first animation frame after the change
// (`raf`), and a task posted from that frame (`st`, the paint proxy), with the
// page's time origin so the driver can line them up with the window's damage;
// scripted actions add `script`, the time of their own call (the rest to `st`
// is WebKit's style, layout and paint).
import { TextSelection } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { buildLineMap, replaceLine, deleteLine, insertLine } from "../../agent";
import type { OperationContext } from "../../agent/ops/context";
import { addCommentRecord, docSchema, SharedDocModel, writeDocToYDoc } from "../../document";
import { pendingChanges, recordAgentChange, rejectChanges, writeReviewMode } from "../../review/model";
import { commentsPlugin } from "../../comments/model/commentsPlugin";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";
import { headingCollapseKey } from "../plugins/headingCollapse";
import { benchHost, bigDoc } from "./benchHarness";
import { withFoldOutline, withCommentMarks } from "./longdocFixtures";

export interface Stamp {
  start: number;
  raf: number;
  st: number;
  origin: number;
}

/** Stamps the frame after now: resolves with the stamp once its paint proxy ran. */
function frameAfter(start: number): Promise<Stamp> {
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const raf = performance.now();
      setTimeout(() => resolve({ start, raf, st: performance.now(), origin: performance.timeOrigin }), 0);
    }),
  );
}

let current: { view: EditorView; ydoc: Y.Doc; documentId: string; destroy(): void } | null = null;
let textarea: HTMLTextAreaElement | null = null;

// Real keys: the keydown's stamp starts a key; the first change it makes
// (the input event, or the editor's transaction, whichever comes first) arms
// the frame stamp. A key that changes nothing is never stamped.
let keyStart: number | null = null;
const keys: Stamp[] = [];
let keyWaiter: (() => void) | null = null;

addEventListener(
  "keydown",
  (e) => {
    keyStart = e.timeStamp > 0 && e.timeStamp <= performance.now() ? e.timeStamp : performance.now();
  },
  true,
);
function changed() {
  if (keyStart === null) return;
  const start = keyStart;
  keyStart = null;
  void frameAfter(start).then((s) => {
    keys.push(s);
    keyWaiter?.();
  });
}
addEventListener("input", changed, true);

function clear() {
  current?.destroy();
  current = null;
  textarea?.remove();
  textarea = null;
}

/** A bare textarea alone on the page, focused, caret at the end of its text. */
async function bareTextarea(): Promise<void> {
  clear();
  const host = benchHost();
  textarea = document.createElement("textarea");
  textarea.style.cssText = "width: 600px; height: 200px; font: 16px sans-serif";
  textarea.value = "A bare textarea: the floor under every figure. ";
  host.appendChild(textarea);
  textarea.focus();
  textarea.setSelectionRange(textarea.value.length, textarea.value.length);
  await frameAfter(0);
  keyStart = null;
  keys.length = 0;
}

export interface OpenOptions {
  blocks: number;
  /** Review mode on (pending changes are drawn). */
  review?: boolean;
  /** Comment threads anchored across the document. */
  comments?: number;
  /** Headings at two levels, one of level 1 near the top over everything below it. */
  foldOutline?: boolean;
}

/** Opens a generated document; the time from building the state to the first paint after mounting. */
async function open(o: OpenOptions): Promise<Stamp> {
  clear();
  const host = benchHost();
  const documentId = `bench-longdoc-${Math.random().toString(36).slice(2)}`;
  writeReviewMode(documentId, !!o.review);
  let doc = bigDoc(o.blocks);
  if (o.foldOutline) doc = withFoldOutline(doc);
  const ydoc = new Y.Doc();
  let threadIds: string[] = [];
  if (o.comments) ({ doc, ids: threadIds } = withCommentMarks(doc, o.comments));
  writeDocToYDoc(doc, ydoc);
  threadIds.forEach((id, i) =>
    addCommentRecord(ydoc, {
      id,
      rootNode: `Thread ${i}: worth a second look.`,
      timestamp: new Date().toISOString(),
      status: "published",
      authorPublicID: "bench",
    }),
  );
  const t0 = performance.now();
  const made = createEditorState({
    ydoc,
    documentId,
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    extraPlugins: { afterSlash: menuPlugins(), trailing: o.comments ? [commentsPlugin({ model: new SharedDocModel(ydoc), canEdit: true })] : [] },
  });
  if (made.kind !== "ready") throw new Error("editor state not ready");
  const session = mountEditorView({ mount: host, state: made.state, editable: true, documentId, ydoc });
  session.view.focus();
  current = { view: session.view, ydoc, documentId, destroy: () => (session.destroy(), host.remove()) };
  return frameAfter(t0);
}

/** The first top-level plain paragraph at or after `index`. */
function plainParagraphFrom(index: number): number {
  const doc = current!.view.state.doc;
  for (let i = Math.max(1, index); i < doc.childCount; i++) {
    const b = doc.child(i);
    if (b.type === docSchema.nodes.paragraph && b.childCount === 1 && b.firstChild!.marks.length === 0) return i;
  }
  throw new Error(`no plain paragraph after block ${index}`);
}

function blockEnd(index: number): number {
  let end = 0;
  current!.view.state.doc.forEach((b, off, i) => {
    if (i === index) end = off + b.nodeSize - 1;
  });
  return end;
}

/** Caret at the end of a plain paragraph at the top, middle or end; the view scrolled to it. */
async function caret(where: "top" | "middle" | "end"): Promise<void> {
  const view = current!.view;
  const n = view.state.doc.childCount;
  const index = plainParagraphFrom(where === "top" ? 1 : where === "middle" ? Math.floor(n / 2) : n - 8);
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, blockEnd(index))).scrollIntoView());
  await frameAfter(0);
  keyStart = null;
  keys.length = 0;
}

/** The next key's stamp, or null when none came within `timeoutMs`. */
async function nextKey(timeoutMs: number): Promise<Stamp | null> {
  if (keys.length === 0) {
    await new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, timeoutMs);
      keyWaiter = () => (clearTimeout(timer), resolve());
    });
    keyWaiter = null;
  }
  return keys.shift() ?? null;
}

/** `count` agent line edits spread over the document, recorded as pending review changes. */
function agentEdits(count: number): number {
  const { view, ydoc, documentId } = current!;
  const ctx: OperationContext = {
    target: { mode: "view", view, ydoc },
    session: { documentPublicId: documentId, documentTitle: "Benchmark", documentEmojiIcon: null, userPublicID: "bench" },
  };
  const blocks = view.state.doc.childCount;
  const middle = plainParagraphFrom(Math.floor(blocks / 2));
  // Bottom-up, so the blocks still to edit keep their lines; the typing block stays untouched.
  for (let i = count - 1; i >= 0; i--) {
    let index = plainParagraphFrom(1 + Math.floor((i * (blocks - 20)) / count));
    if (Math.abs(index - middle) < 3) index = plainParagraphFrom(middle + 3);
    const line = buildLineMap(view.state.doc).find((l) => l.nodeIndex === index && l.elementType === "block")?.lineNumber;
    if (line === undefined) throw new Error(`no line for block ${index}`);
    const tool = i % 5 === 3 ? "insert_line" : i % 5 === 4 ? "delete_line" : "replace_line";
    const before = view.state.doc;
    const result =
      tool === "insert_line"
        ? insertLine(ctx, { markup: `The agent added a line before block ${index}.`, format: "md", line })
        : tool === "delete_line"
          ? deleteLine(ctx, { line })
          : replaceLine(ctx, { markup: `The agent rewrote block ${index} in **plainer** words.`, format: "md", line });
    if (!result.success) throw new Error(`${tool} at line ${line}: ${JSON.stringify(result)}`);
    recordAgentChange(ydoc, before, view.state.doc, { chatSessionId: "bench", turnId: `turn-${Math.floor(i / 20)}`, tool });
  }
  return pendingChanges(ydoc).length;
}

/** Rejects one pending change (spread over the document by `k`); stamped from the call. */
function rejectOne(k: number): Promise<Stamp & { script: number }> {
  const { ydoc } = current!;
  const pending = pendingChanges(ydoc);
  if (pending.length === 0) throw new Error("nothing pending");
  const change = pending[(k * 7) % pending.length];
  const t0 = performance.now();
  const out = rejectChanges(ydoc, [change.id]);
  const script = performance.now() - t0;
  if (out.decided.length !== 1) throw new Error(`reject refused: ${JSON.stringify(out.refused)}`);
  return frameAfter(t0).then((s) => ({ ...s, script }));
}

/** The id of a heading: level 1 ("big", over most of the document) or the level-2 one nearest the middle. */
function headingFor(which: "big" | "small"): string {
  const doc = current!.view.state.doc;
  let found: string | null = null;
  const from = which === "big" ? 0 : Math.floor(doc.childCount / 2);
  for (let i = from; i < doc.childCount && !found; i++) {
    const b = doc.child(i);
    if (b.type === docSchema.nodes.heading && (b.attrs.level === 1) === (which === "big")) found = b.attrs.publicId as string;
  }
  if (!found) throw new Error(`no ${which} heading`);
  return found;
}

/** Folds or unfolds a heading as a press on its chevron does; stamped from the dispatch. */
function toggleFold(which: "big" | "small"): Promise<Stamp & { hidden: number; script: number }> {
  const view = current!.view;
  const t0 = performance.now();
  view.dispatch(view.state.tr.setMeta("headingCollapseToggle", headingFor(which)));
  const script = performance.now() - t0;
  const hidden = headingCollapseKey.getState(view.state)!.ranges.length;
  return frameAfter(t0).then((s) => ({ ...s, hidden, script }));
}

/** Pastes HTML at the end of the middle block; stamped from the paste. */
function paste(html: string): Promise<Stamp & { blocks: number; script: number }> {
  const view = current!.view;
  const end = blockEnd(plainParagraphFrom(Math.floor(view.state.doc.childCount / 2)));
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
  const t0 = performance.now();
  view.pasteHTML(html);
  const script = performance.now() - t0;
  const blocks = view.state.doc.childCount;
  return frameAfter(t0).then((s) => ({ ...s, blocks, script }));
}

declare global {
  interface Window {
    __longdocBench: unknown;
  }
}
window.__longdocBench = {
  bareTextarea,
  open,
  caret,
  nextKey,
  agentEdits,
  rejectOne,
  toggleFold,
  paste,
  counts: () => ({ blocks: current?.view.state.doc.childCount ?? 0, elements: current?.view.dom.getElementsByTagName("*").length ?? 0 }),
  close: clear,
};
