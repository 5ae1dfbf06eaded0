// Loaded into the real web view by web/bench/longdocWebkit.mjs (never imported
// by the app). Mounts the editor on generated long documents and stamps real
// key presses and scripted actions (fold, reject, paste, open) in the page:
// each stamp holds the start, the first animation frame after the change
// (`raf`), and a task posted from that frame (`st`, the paint proxy), with the
// page's time origin so the driver can line them up with the window's damage;
// scripted actions add `script`, the time of their own call (the rest to `st`
// is WebKit's style, layout and paint).
import { DOMParser } from "prosemirror-model";
import { EditorState as EditorStateClass, TextSelection, type EditorState } from "prosemirror-state";
import { ySyncPluginKey } from "y-prosemirror";
import type { EditorView } from "prosemirror-view";
import * as Y from "yjs";
import { buildLineMap, replaceLine, deleteLine, insertLine } from "../../agent";
import type { OperationContext } from "../../agent/ops/context";
import { addCommentRecord, docSchema, SharedDocModel, writeDocToYDoc } from "../../document";
import { changesMap, pendingChanges, recordAgentChange, writeReviewMode } from "../../review/model";
import { resolveRange } from "../../review/model/changes";
import { createEditorState } from "../createEditorState";
import { menuPlugins } from "../menus/menuPlugins";
import { mountEditorView } from "../mountEditor";
import { headingCollapseKey } from "../plugins/headingCollapse";
import { benchHost, bigDoc } from "./benchHarness";
import { measureAnchors, measureWidgets } from "../../comments/model/measure";
import { commentsPlugin } from "../../comments/model/commentsPlugin";
import { mountCommentsLayer } from "./longdocComments";
import { withFoldOutline, withCommentMarks } from "./longdocFixtures";
import { parkedWrappers } from "../grouping/parking";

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
const keys: (Stamp & { script: number; phases: Record<string, number> })[] = [];
// The editor's own script since the last keydown, and its parts: the key's
// event handlers ("events", the editor's and the page's, outermost), reading
// the DOM change ("read"), dispatching ("dispatch"), and inside those the
// state's apply, the view's update, its scroll to the caret and the binding's
// write to the shared document. "script" is the time in any of the outer ones.
let keyScript = 0;
let phases: Record<string, number> = {};
const running = new Set<string>();
let outer = 0;
const OUTER = new Set(["events", "read", "dispatch"]);
function timed<A extends unknown[], R>(name: string, f: (...args: A) => R): (...args: A) => R {
  return (...args) => {
    if (running.has(name)) return f(...args);
    running.add(name);
    const isOuter = OUTER.has(name) && outer++ === 0;
    const t0 = performance.now();
    try {
      return f(...args);
    } finally {
      const ms = performance.now() - t0;
      running.delete(name);
      phases[name] = (phases[name] ?? 0) + ms;
      if (OUTER.has(name)) outer--;
      if (isOuter) keyScript += ms;
    }
  };
}
let stateApplyTimed = false;
function timeScript(view: EditorView): void {
  view.dispatch = timed("dispatch", view.dispatch.bind(view));
  view.updateState = timed("view", view.updateState.bind(view));
  const v = view as unknown as { scrollToSelection(): void; domObserver: { flush(): void } };
  v.scrollToSelection = timed("scroll", v.scrollToSelection.bind(view));
  v.domObserver.flush = timed("read", v.domObserver.flush.bind(v.domObserver));
  const binding = (ySyncPluginKey.getState(view.state) as { binding?: { _prosemirrorChanged(doc: unknown): void } } | undefined)?.binding;
  if (binding) binding._prosemirrorChanged = timed("binding", binding._prosemirrorChanged.bind(binding));
  if (!stateApplyTimed) {
    stateApplyTimed = true;
    const proto = EditorStateClass.prototype as unknown as { apply(tr: unknown): unknown };
    const apply = proto.apply;
    proto.apply = function (this: unknown, tr: unknown) {
      return timed("apply", () => apply.call(this, tr))();
    };
  }
}
// The key's handlers, from the first capturing listener to the last bubbling one on the window.
for (const type of ["keydown", "keypress", "beforeinput", "textInput", "input"]) {
  let t0 = 0;
  addEventListener(
    type,
    () => {
      t0 = performance.now();
      outer++;
    },
    true,
  );
  addEventListener(type, () => {
    const ms = performance.now() - t0;
    outer--;
    phases.events = (phases.events ?? 0) + ms;
    if (outer === 0) keyScript += ms;
  });
}
let keyWaiter: (() => void) | null = null;

addEventListener(
  "keydown",
  (e) => {
    keyStart = e.timeStamp > 0 && e.timeStamp <= performance.now() ? e.timeStamp : performance.now();
    keyScript = 0;
    phases = {};
  },
  true,
);
function changed() {
  if (keyStart === null) return;
  const start = keyStart;
  keyStart = null;
  void frameAfter(start).then((s) => {
    keys.push({ ...s, script: keyScript, phases: { ...phases } });
    keyWaiter?.();
  });
}
addEventListener("input", changed, true);

// The comment panel marks each placement as a "comments-layout" measure (and clears it for the next).
const layouts: number[] = [];
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) if (e.name === "comments-layout") layouts.push(e.duration);
}).observe({ entryTypes: ["measure"] });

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
  /** With comments: the page's comment panel beside the editor (default), or their editor behaviour alone. */
  panel?: boolean;
  /** Headings at two levels, one of level 1 near the top over everything below it. */
  foldOutline?: boolean;
}

/** Opens a generated document; the time from building the state to the first paint after mounting. */
async function open(o: OpenOptions): Promise<Stamp & { phases: { state: number; view: number } }> {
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
  // With comments, the page's comments layer: its behaviour in the editor, its panel beside it.
  const comments = !o.comments
    ? null
    : o.panel === false
      ? { plugins: [commentsPlugin({ model: new SharedDocModel(ydoc), canEdit: true })], mount: host, unmount: () => {} }
      : await mountCommentsLayer(host, ydoc);
  const made = createEditorState({
    ydoc,
    documentId,
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    extraPlugins: { afterSlash: menuPlugins(), trailing: comments?.plugins ?? [] },
  });
  if (made.kind !== "ready") throw new Error("editor state not ready");
  const t1 = performance.now();
  const session = mountEditorView({ mount: comments?.mount ?? host, state: made.state, editable: true, documentId, ydoc });
  timeScript(session.view);
  session.view.focus();
  const t2 = performance.now();
  if (comments && o.panel !== false) watchPanelTriggers(session.view.dom as HTMLElement);
  current = { view: session.view, ydoc, documentId, destroy: () => (session.destroy(), comments?.unmount(), host.remove()) };
  // Script phases: the editor state from the shared document, the view's first drawing.
  return frameAfter(t0).then((s) => ({ ...s, phases: { state: t1 - t0, view: t2 - t1 } }));
}

/**
 * Where the comment panel's placement goes after a keystroke's change: the
 * style and layout the change left to do, measuring the anchors (and how many
 * of them sat in skipped content), and measuring the widgets, ms.
 */
function probeCommentMeasure(): { layout: number; anchors: number; skipped: number; widgets: number } {
  const view = current!.view;
  view.dispatch(view.state.tr.insertText("x"));
  const t0 = performance.now();
  void document.documentElement.offsetHeight;
  const t1 = performance.now();
  const marks = [...view.dom.querySelectorAll(".comment-mark[data-comment-id]")];
  const skipped = marks.filter((m) => m.checkVisibility() && !m.checkVisibility({ contentVisibilityAuto: true })).length;
  const ids = marks.map((m) => m.getAttribute("data-comment-id")!);
  const t2 = performance.now();
  measureAnchors(view.dom as HTMLElement, ids);
  const t3 = performance.now();
  measureWidgets(document.querySelector<HTMLElement>(".comment-panel")!);
  const t4 = performance.now();
  return { layout: t1 - t0, anchors: t3 - t2, skipped, widgets: t4 - t3 };
}

/**
 * A 10,000-block document opened one layer at a time, each kept alive, so the
 * web process's memory can be read between them: the shared document, the
 * editor state bound to it, the view drawing it.
 */
const staged: { ydoc?: Y.Doc; state?: EditorState; host?: HTMLElement } = {};
async function openStage(stage: "shared" | "state" | "view" | "hidden" | "shown"): Promise<void> {
  if (stage === "hidden" || stage === "shown") {
    // Without boxes: what the view's elements cost apart from WebKit's render tree and layout.
    staged.host!.style.display = stage === "hidden" ? "none" : "";
    await frameAfter(0);
    return;
  }
  if (stage === "shared") {
    clear();
    staged.ydoc = new Y.Doc();
    writeDocToYDoc(bigDoc(10000), staged.ydoc);
  } else if (stage === "state") {
    const made = createEditorState({
      ydoc: staged.ydoc!,
      documentId: "bench-stages",
      canEdit: true,
      mayPopulate: true,
      openLink: () => {},
      extraPlugins: { afterSlash: menuPlugins() },
    });
    if (made.kind !== "ready") throw new Error("editor state not ready");
    staged.state = made.state;
  } else {
    staged.host = benchHost();
    const session = mountEditorView({ mount: staged.host, state: staged.state!, editable: true, documentId: "bench-stages", ydoc: staged.ydoc! });
    current = { view: session.view, ydoc: staged.ydoc!, documentId: "bench-stages", destroy: () => (session.destroy(), staged.host?.remove()) };
    await frameAfter(0);
  }
}

/** What can make the comment panel place its threads again: the editor's size changing, skipped content being drawn. */
const triggers = { editorResizes: 0, drawn: 0, drawnWithAnchors: 0, hidden: 0 };
function watchPanelTriggers(editor: HTMLElement) {
  let first = true;
  new ResizeObserver(() => (first ? (first = false) : triggers.editorResizes++)).observe(editor);
  editor.addEventListener(
    "contentvisibilityautostatechange",
    (e) => {
      if ((e as Event & { skipped: boolean }).skipped) triggers.hidden++;
      else {
        triggers.drawn++;
        if ((e.target as Element).querySelector(".comment-mark")) triggers.drawnWithAnchors++;
      }
    },
    true,
  );
}
function takeTriggers() {
  const out = { ...triggers };
  Object.assign(triggers, { editorResizes: 0, drawn: 0, drawnWithAnchors: 0, hidden: 0 });
  return out;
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

/** Scrolls the page from the top by `step` px a frame for `frames` frames; the gaps between the frames, ms. */
async function scrollFrames(frames: number, step: number): Promise<number[]> {
  const scroller = document.scrollingElement!;
  scroller.scrollTop = 0;
  await frameAfter(0);
  await frameAfter(0);
  const gaps: number[] = [];
  let last = performance.now();
  for (let i = 0; i < frames; i++) {
    scroller.scrollTop += step;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    gaps.push(now - last);
    last = now;
  }
  return gaps;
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

/** The pending change a reject row decides at its `k`th step: spread over the document. */
function changeFor(k: number) {
  const pending = pendingChanges(current!.ydoc);
  if (pending.length === 0) throw new Error("nothing pending");
  return pending[(k * 7) % pending.length];
}

/**
 * Scrolls the change `rejectOne(k)` will decide to the middle of the window, as
 * a user sees it before pressing its button, and waits for that to be drawn. A
 * change decided off screen changes no pixel, so its screen time would be the
 * caret's next blink.
 */
/** Has the view draw the wrapper holding change `k` if it was never drawn (a lookup there does), out of the page or not. */
function drawChange(k: number): void {
  // The change's blocks by index; its controls sit at the end of the block above it, which may be in the wrapper before.
  const range = resolveRange(current!.ydoc, changeFor(k));
  if (!range) return;
  const { view } = current!;
  let pos = 0;
  for (let i = 0; i < range.from && i < view.state.doc.childCount; i++) pos += view.state.doc.child(i).nodeSize;
  for (const at of [Math.max(0, pos - 1), pos]) view.domAtPos(at);
}

async function showChange(k: number): Promise<void> {
  const id = changeFor(k).id;
  const selector = `.review-change[data-review-change="${CSS.escape(id)}"]`;
  drawChange(k);
  // A change far off screen sits in a wrapper out of the page: scroll to the wrapper first, as a reader would.
  const far = parkedWrappers(current!.view.dom).find((w) => w.body.querySelector(selector));
  if (far) {
    far.dom.scrollIntoView({ block: "center" });
    await frameAfter(0);
    await frameAfter(0);
  }
  const controls = current!.view.dom.querySelector(selector);
  if (!controls) throw new Error(`no controls drawn for change ${id}`);
  controls.scrollIntoView({ block: "center" });
  await frameAfter(0);
  await frameAfter(0);
  await new Promise((r) => setTimeout(r, 150));
}

/** Rejects one pending change with its own button, as a press does; stamped from the press. */
function rejectOne(k: number): Promise<Stamp & { script: number }> {
  const { view } = current!;
  const id = changeFor(k).id;
  const selector = `.review-change[data-review-change="${CSS.escape(id)}"] .review-reject`;
  // Out of view, the change may sit in a wrapper out of the page: its button still takes the press.
  drawChange(k);
  const reject =
    view.dom.querySelector<HTMLButtonElement>(selector) ??
    parkedWrappers(view.dom)
      .map((w) => w.body.querySelector<HTMLButtonElement>(selector))
      .find(Boolean);
  if (!reject) throw new Error(`no reject button for change ${id}`);
  const t0 = performance.now();
  reject.click();
  const script = performance.now() - t0;
  const decided = changesMap(current!.ydoc).get(id)?.status;
  if (decided !== "rejected") throw new Error(`reject of ${id} left it ${decided}`);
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

/**
 * Where a paste's script time went, ms: reading the HTML into a slice, the
 * plugins' state, the view's update and the shared document's part of it; and
 * each plugin's own share of the state and of the view's update, by key.
 */
export interface PastePhases {
  read: number;
  apply: number;
  update: number;
  shared: number;
  perPlugin: Record<string, number>;
}

interface Internals {
  state: { config: { fields: { name: string; apply: (...a: unknown[]) => unknown }[] } };
  directPlugins: { spec: { view?: unknown }; key: string }[];
  pluginViews: { update?: (...a: unknown[]) => unknown }[];
}

/** Times every plugin's state field and view update through the libraries' internals; returns the undo. */
function timePlugins(view: EditorView, into: Record<string, number>): () => void {
  const inner = view as unknown as Internals;
  const undo: (() => void)[] = [];
  const wrap = <T extends object, K extends keyof T>(obj: T, key: K, name: string) => {
    const f = obj[key] as (...a: unknown[]) => unknown;
    obj[key] = function (this: unknown, ...a: unknown[]) {
      const t = performance.now();
      try {
        return f.apply(this, a);
      } finally {
        into[name] = (into[name] ?? 0) + performance.now() - t;
      }
    } as T[K];
    undo.push(() => (obj[key] = f as T[K]));
  };
  for (const field of inner.state.config.fields) wrap(field, "apply", `state ${field.name}`);
  // Reading a paste: the plugins' own rewriting of the slice, and fitting the slice into the document.
  for (const plugin of view.state.plugins) {
    const props = plugin.props as Record<string, unknown>;
    if (typeof props.transformPasted === "function") wrap(props, "transformPasted", `transformPasted ${(plugin as unknown as { key: string }).key}`);
  }
  wrap(Object.getPrototypeOf(view.state.tr) as { replaceSelection: () => unknown }, "replaceSelection", "fitting the slice (replaceSelection)");
  // The rest of reading is the browser's parse of the HTML (and what the library does around the two).
  wrap(DOMParser.prototype, "parseSlice", "reading the DOM (parseSlice)");
  const withViews = [...inner.directPlugins, ...(view.state.plugins as unknown as Internals["directPlugins"])].filter((p) => p.spec.view);
  inner.pluginViews.forEach((pv, i) => pv.update && wrap(pv, "update", `view ${withViews[i]?.key ?? i}`));
  return () => undo.forEach((u) => u());
}

/** Pastes HTML at the end of the middle block; stamped from the paste, with its phases. */
function paste(html: string): Promise<Stamp & { blocks: number; script: number; phases: PastePhases }> {
  const { view, ydoc } = current!;
  const end = blockEnd(plainParagraphFrom(Math.floor(view.state.doc.childCount / 2)));
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, end)));
  // The view's own road, timed from outside: the dispatch, the state's apply, the view's update, the shared document's transactions.
  const phases = { dispatch: 0, apply: 0, update: 0, shared: 0 };
  const timed = <A extends unknown[], R>(f: (...a: A) => R, key: keyof typeof phases) =>
    function (this: unknown, ...a: A): R {
      const t = performance.now();
      try {
        return f.apply(this, a);
      } finally {
        phases[key] += performance.now() - t;
      }
    };
  const stateProto = Object.getPrototypeOf(view.state) as { apply: (...a: unknown[]) => unknown };
  const { apply } = stateProto;
  stateProto.apply = timed(apply, "apply");
  view.dispatch = timed(view.dispatch, "dispatch");
  view.updateState = timed(view.updateState, "update");
  let sharedStart = 0;
  const before = () => void (sharedStart = performance.now());
  const after = () => void (phases.shared += performance.now() - sharedStart);
  ydoc.on("beforeTransaction", before);
  ydoc.on("afterTransactionCleanup", after);
  const perPlugin: Record<string, number> = {};
  const untime = timePlugins(view, perPlugin);
  const t0 = performance.now();
  try {
    view.pasteHTML(html);
  } finally {
    untime();
    stateProto.apply = apply;
    delete (view as { dispatch?: unknown }).dispatch;
    delete (view as { updateState?: unknown }).updateState;
    ydoc.off("beforeTransaction", before);
    ydoc.off("afterTransactionCleanup", after);
  }
  const script = performance.now() - t0;
  const blocks = view.state.doc.childCount;
  const out: PastePhases = { read: script - phases.dispatch, apply: phases.apply, update: phases.update, shared: phases.shared, perPlugin };
  return frameAfter(t0).then((s) => ({ ...s, blocks, script, phases: out }));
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
  scrollFrames,
  nextKey,
  agentEdits,
  showChange,
  rejectOne,
  toggleFold,
  paste,
  /** The comment panel's placements (measuring anchors and widgets to committing, ms) since the last call. */
  commentsLayouts: () => layouts.splice(0),
  probeCommentMeasure,
  openStage,
  takeTriggers,
  counts: () => ({ blocks: current?.view.state.doc.childCount ?? 0, elements: current?.view.dom.getElementsByTagName("*").length ?? 0 }),
  close: clear,
};
