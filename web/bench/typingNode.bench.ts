// The editor's own script per keystroke on a long document, without a web view:
// one typed character dispatched to an editor view (jsdom) with the editor's
// state, plugins and shared-document binding, at the middle of the document,
// grouped view and flat view side by side (state update, plugins and the
// view's DOM update; none of WebKit's editing or layout work).
//   cd web && npx tsx bench/typingNode.bench.ts [--blocks 10000] [--keys 200] [--only grouped|flat] [--profile <dir>]
//     [--at top|middle] [--input dispatch|dom] [--page]
// --at: the caret's paragraph (default the middle); --input dom: each key written
// into the text node and read back by the view's DOM observer, as a real key is
// (default: a dispatched insertion); --page: the page's own extras too (a peer's
// cursor over awareness, the comments behaviour, image drop, keyboard exit).
// Profile with: node --cpu-prof --import tsx bench/typingNode.bench.ts
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { JSDOM } from "jsdom";
import { mkdirSync, writeFileSync } from "node:fs";
import { Session } from "node:inspector";
import { dirname } from "node:path";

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
  cancelAnimationFrame: (id: ReturnType<typeof setTimeout>) => clearTimeout(id),
});

const { values } = parseArgs({
  options: {
    blocks: { type: "string", default: "10000" },
    keys: { type: "string", default: "200" },
    only: { type: "string" },
    profile: { type: "string" },
    at: { type: "string", default: "middle" },
    input: { type: "string", default: "dispatch" },
    page: { type: "boolean", default: false },
  },
});
const BLOCKS = Number(values.blocks);
// --profile <dir>: a CPU profile of the typing loops alone (not the set-up), one file per row.
let profiling = false;
const profiler = (() => {
  const session = new Session();
  session.connect();
  const post = (method: string, params?: object) =>
    new Promise<unknown>((resolve, reject) => session.post(method, params, (err, res) => (err ? reject(err) : resolve(res))));
  return {
    async start() {
      await post("Profiler.enable");
      await post("Profiler.setSamplingInterval", { interval: 100 });
      await post("Profiler.start");
    },
    async stop(file: string) {
      const { profile } = (await post("Profiler.stop")) as { profile: unknown };
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, JSON.stringify(profile));
    },
  };
})();
const KEYS = Number(values.keys);

const Y = await import("yjs");
const { TextSelection } = await import("prosemirror-state");
const { writeDocToYDoc } = await import("../src/document");
const { createEditorState } = await import("../src/editor/createEditorState");
const { mountEditorView } = await import("../src/editor/mountEditor");
const { menuPlugins } = await import("../src/editor/menus/menuPlugins");
const { patchLayout } = await import("../src/editor/testing/harness");
const { bigDoc } = await import("../src/editor/testing/benchHarness");
const { blockGroupsProp } = await import("../src/editor/grouping/blockGroups");
const { EditorState } = await import("prosemirror-state");
const { codeHighlightKey } = await import("../src/editor/plugins/codeHighlight");
const { Awareness } = await import("y-protocols/awareness");
const { commentsPlugin } = await import("../src/comments/model/commentsPlugin");
const { SharedDocModel } = await import("../src/document");
const { imageDropPlugin } = await import("../src/editor/images/imageDrop");
const { defaultImageDeps } = await import("../src/editor/imageDeps");
const { keyboardExitPlugin } = await import("../src/editor/keyboardExit");
const { absolutePositionToRelativePosition, ySyncPluginKey } = await import("y-prosemirror");

patchLayout();
// A key read from the DOM scrolls to the caret, which asks a range for rectangles jsdom does not draw.
Object.assign(dom.window.Range.prototype, { getClientRects: () => [], getBoundingClientRect: () => dom.window.document.body.getBoundingClientRect() });

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `p50 ${q(0.5).toFixed(3)} ms, p95 ${q(0.95).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms`;
};

/** Lets the editor's deferred work (code colouring a batch per task) finish, as it does between keys in the app. */
async function settle(view: import("prosemirror-view").EditorView): Promise<void> {
  while (codeHighlightKey.getState(view.state)?.waiting) await new Promise((r) => setTimeout(r, 0));
}

async function typeKeys(grouped: boolean): Promise<{ times: number[]; withLater: number[] }> {
  const ydoc = new Y.Doc();
  writeDocToYDoc(bigDoc(BLOCKS), ydoc);
  const page = values.page;
  const awareness = page ? new Awareness(ydoc) : null;
  const made = createEditorState({
    ydoc,
    documentId: "bench",
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    awareness,
    extraPlugins: page
      ? {
          afterSlash: [...menuPlugins(), keyboardExitPlugin(() => false)],
          afterPaste: [imageDropPlugin(defaultImageDeps(async () => true, false))],
          trailing: [commentsPlugin({ model: new SharedDocModel(ydoc), canEdit: true })],
        }
      : { afterSlash: menuPlugins() },
  });
  if (made.kind !== "ready") throw new Error("editor not ready");
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  const session = mountEditorView({ mount, state: made.state, editable: true, documentId: "bench", ydoc, blockGroups: grouped ? undefined : false });
  const view = session.view;
  const doc = view.state.doc;
  // The first paragraph from the middle (or the top) on.
  let at = values.at === "top" ? 1 : Math.floor(doc.childCount / 2);
  while (doc.child(at).type.name !== "paragraph") at++;
  let pos = 1;
  for (let i = 0; i < at; i++) pos += doc.child(i).nodeSize;
  pos += doc.child(at).nodeSize - 2; // the paragraph's end
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
  await settle(view);
  if (awareness) {
    // A peer with its caret a few blocks below ours, as a shared document open twice shows it.
    const peer = new Awareness(new Y.Doc());
    const binding = ySyncPluginKey.getState(view.state)!.binding;
    const there = absolutePositionToRelativePosition(pos + 200, binding.type, binding.mapping);
    const state = { user: { name: "Peer", color: "#30bced" }, cursor: { anchor: Y.relativePositionToJSON(there), head: Y.relativePositionToJSON(there) } };
    awareness.states.set(peer.clientID, state);
    awareness.meta.set(peer.clientID, { clock: 1, lastUpdated: Date.now() });
    awareness.emit("change", [{ added: [peer.clientID], updated: [], removed: [] }, "remote"]);
    peer.destroy();
    await settle(view);
  }
  // jsdom draws nothing to focus: the view reports focus, as the page's editor has it while typing.
  if (page) view.hasFocus = () => true;
  // Work a key leaves for later tasks (the cursor plugin's awareness update, deferred
  // colouring) is script per key too: dispatches outside the key's own are summed.
  let inKey = false;
  let later = 0;
  const dispatch = view.dispatch.bind(view);
  view.dispatch = (tr) => {
    if (inKey) return dispatch(tr);
    const t = performance.now();
    dispatch(tr);
    later += performance.now() - t;
  };
  const times: number[] = [];
  const withLater: number[] = [];
  const key = values.input === "dom" ? domKey : (v: typeof view, ch: string) => v.dispatch(v.state.tr.insertText(ch));
  if (profiling) await profiler.start();
  for (let i = 0; i < KEYS; i++) {
    const t0 = performance.now();
    inKey = true;
    key(view, "abcdefghij"[i % 10]);
    inKey = false;
    const own = performance.now() - t0;
    times.push(own);
    later = 0;
    await new Promise((r) => setTimeout(r, 0));
    await new Promise((r) => setTimeout(r, 0));
    withLater.push(own + later);
  }
  if (profiling) await profiler.stop(`${values.profile}/${grouped ? "grouped" : "flat"}.cpuprofile`);
  session.destroy();
  awareness?.destroy();
  mount.remove();
  return { times, withLater };
}

/**
 * A key as the browser types it: the character written into the caret's text
 * node and the caret moved after it, then the view's DOM observer read at once
 * (in a page its mutation callback does that within the same task).
 */
function domKey(view: import("prosemirror-view").EditorView, ch: string): void {
  const { node, offset } = view.domAtPos(view.state.selection.head);
  const text = node.nodeType === 3 ? (node as Text) : (node.childNodes[offset - 1] as Text | undefined);
  if (!text || text.nodeType !== 3) throw new Error("the caret is not in text");
  const at = node === text ? offset : text.length;
  text.insertData(at, ch);
  const sel = document.getSelection()!;
  sel.collapse(text, at + 1);
  (view as unknown as { domObserver: { flush(): void } }).domObserver.flush();
}

/** The wrappers' own share: the grouping prop asked for each typed document, no view. */
function groupingKeys(): number[] {
  const prop = blockGroupsProp();
  let state = EditorState.create({ doc: bigDoc(BLOCKS) });
  const doc = state.doc;
  let at = Math.floor(doc.childCount / 2);
  while (doc.child(at).type.name !== "paragraph") at++;
  let pos = 1;
  for (let i = 0; i < at; i++) pos += doc.child(i).nodeSize;
  state = state.apply(state.tr.setSelection(TextSelection.create(doc, pos)));
  prop.blockGroups(state.doc);
  const times: number[] = [];
  for (let i = 0; i < KEYS; i++) {
    state = state.apply(state.tr.insertText("abcdefghij"[i % 10]));
    const t0 = performance.now();
    prop.blockGroups(state.doc);
    times.push(performance.now() - t0);
  }
  return times;
}

// A warm-up round so both rows run on compiled code.
const rows = (values.only ?? "grouped,flat").split(",");
await typeKeys(rows[0] !== "flat");
profiling = values.profile !== undefined;
console.log(
  `typing at the ${values.at} of ${BLOCKS} blocks, ${KEYS} keys (${values.input}${values.page ? ", the page's extras" : ""}), script per key (dispatch to DOM updated):`,
);
for (const row of ["grouped", "flat"].filter((r) => rows.includes(r))) {
  const { times, withLater } = await typeKeys(row === "grouped");
  console.log(`  ${row.padEnd(8)} ${stats(times)}`);
  console.log(`  ${"".padEnd(8)} with the work it leaves for later tasks: ${stats(withLater)}`);
}
groupingKeys();
console.log(`  wrappers alone (grouping prop per typed document): ${stats(groupingKeys())}`);
