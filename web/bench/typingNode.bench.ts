// The editor's own script per keystroke on a long document, without a web view:
// one typed character dispatched to an editor view (jsdom) with the editor's
// state, plugins and shared-document binding, at the middle of the document,
// grouped view and flat view side by side (state update, plugins and the
// view's DOM update; none of WebKit's editing or layout work).
//   cd web && npx tsx bench/typingNode.bench.ts [--blocks 10000] [--keys 200] [--only grouped|flat] [--profile <dir>]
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
  options: { blocks: { type: "string", default: "10000" }, keys: { type: "string", default: "200" }, only: { type: "string" }, profile: { type: "string" } },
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

patchLayout();

const stats = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p: number) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return `p50 ${q(0.5).toFixed(3)} ms, p95 ${q(0.95).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms`;
};

/** Lets the editor's deferred work (code colouring a batch per task) finish, as it does between keys in the app. */
async function settle(view: import("prosemirror-view").EditorView): Promise<void> {
  while (codeHighlightKey.getState(view.state)?.waiting) await new Promise((r) => setTimeout(r, 0));
}

async function typeKeys(grouped: boolean): Promise<number[]> {
  const ydoc = new Y.Doc();
  writeDocToYDoc(bigDoc(BLOCKS), ydoc);
  const made = createEditorState({
    ydoc,
    documentId: "bench",
    canEdit: true,
    mayPopulate: true,
    openLink: () => {},
    extraPlugins: { afterSlash: menuPlugins() },
  });
  if (made.kind !== "ready") throw new Error("editor not ready");
  const mount = document.createElement("div");
  document.body.appendChild(mount);
  const session = mountEditorView({ mount, state: made.state, editable: true, documentId: "bench", ydoc, blockGroups: grouped ? undefined : false });
  const view = session.view;
  const doc = view.state.doc;
  // The first paragraph from the middle on.
  let at = Math.floor(doc.childCount / 2);
  while (doc.child(at).type.name !== "paragraph") at++;
  let pos = 1;
  for (let i = 0; i < at; i++) pos += doc.child(i).nodeSize;
  view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, pos)));
  await settle(view);
  const times: number[] = [];
  if (profiling) await profiler.start();
  for (let i = 0; i < KEYS; i++) {
    const t0 = performance.now();
    view.dispatch(view.state.tr.insertText("abcdefghij"[i % 10]));
    times.push(performance.now() - t0);
  }
  if (profiling) await profiler.stop(`${values.profile}/${grouped ? "grouped" : "flat"}.cpuprofile`);
  session.destroy();
  mount.remove();
  return times;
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
console.log(`typing at the middle of ${BLOCKS} blocks, ${KEYS} keys, script per key (dispatch to DOM updated):`);
if (rows.includes("grouped")) console.log(`  grouped: ${stats(await typeKeys(true))}`);
if (rows.includes("flat")) console.log(`  flat:    ${stats(await typeKeys(false))}`);
groupingKeys();
console.log(`  wrappers alone (grouping prop per typed document): ${stats(groupingKeys())}`);
