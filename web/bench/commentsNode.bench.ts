// The comments behaviour's share of one keystroke, without a web view: a
// 10,000-block document carrying 500 comment threads; the editor state's
// update for one typed character with every editor behaviour, with and without
// the comments behaviour, and the comments behaviour alone. Placement of 500
// threads (the pure part of the panel layout) as well.
//   cd web && npx tsx bench/commentsNode.bench.ts [--blocks 10000] [--threads 500] [--keys 300]
import { parseArgs } from "node:util";
import { JSDOM } from "jsdom";
import { EditorState, TextSelection, type Plugin } from "prosemirror-state";
import * as Y from "yjs";

const dom = new JSDOM("<!doctype html><html><body></body></html>");
Object.assign(globalThis, {
  window: dom.window,
  document: dom.window.document,
  navigator: dom.window.navigator,
  Node: dom.window.Node,
  Element: dom.window.Element,
});

const { values } = parseArgs({
  options: { blocks: { type: "string", default: "10000" }, threads: { type: "string", default: "500" }, keys: { type: "string", default: "300" } },
});
const BLOCKS = Number(values.blocks);
const THREADS = Number(values.threads);
const KEYS = Number(values.keys);

const { docSchema, randomUuid, SharedDocModel, addCommentRecord, writeDocToYDoc } = await import("../src/document");
const { createEditorState } = await import("../src/editor/createEditorState");
const { createCommentsController } = await import("../src/comments/model/commentsController");
const { placeThreads } = await import("../src/comments/model/placement");

const N = docSchema.nodes;
const M = docSchema.marks;
const ydoc = new Y.Doc();
const ids: string[] = [];
const every = Math.max(1, Math.floor(BLOCKS / Math.max(1, THREADS)));
const blocks = [N.title.create(null, docSchema.text("Review copy"))];
for (let i = 0; i < BLOCKS; i++) {
  if (THREADS > 0 && i % every === 0 && ids.length < THREADS) {
    const id = randomUuid();
    ids.push(id);
    blocks.push(
      N.paragraph.create(null, [
        docSchema.text(`Block ${i}: the quick `),
        docSchema.text("brown fox", [M.comment.create({ commentId: id })]),
        docSchema.text(" jumps over the lazy dog."),
      ]),
    );
  } else blocks.push(N.paragraph.create(null, docSchema.text(`Block ${i}: the quick brown fox jumps over the lazy dog.`)));
}
writeDocToYDoc(N.doc.create(null, blocks), ydoc);
for (const id of ids)
  addCommentRecord(ydoc, { id, rootNode: "A question about the fox.", timestamp: new Date().toISOString(), status: "published", authorPublicID: "u1" });

function editorState(withComments: boolean): EditorState {
  const controller = createCommentsController({ model: new SharedDocModel(ydoc), canEdit: true, currentUserId: () => "u1" });
  const result = createEditorState({
    ydoc,
    documentId: "bench",
    canEdit: true,
    mayPopulate: false,
    openLink: () => {},
    extraPlugins: { trailing: withComments ? [controller.plugin] : [] },
  });
  if (result.kind !== "ready") throw new Error("not ready");
  return result.state;
}

function commentsOnly(): EditorState {
  const controller = createCommentsController({ model: new SharedDocModel(ydoc), canEdit: true, currentUserId: () => "u1" });
  return EditorState.create({ schema: docSchema, doc: editorState(false).doc, plugins: [controller.plugin as Plugin] });
}

/** Types KEYS characters in the middle of the document; per-key times in ms. */
function typing(start: EditorState): number[] {
  const middle = start.doc.child(Math.floor(start.doc.childCount / 2));
  let at = 0;
  start.doc.forEach((b, off) => {
    if (b === middle) at = off + b.nodeSize - 1;
  });
  let state = start.apply(start.tr.setSelection(TextSelection.create(start.doc, at)));
  const times: number[] = [];
  for (let i = 0; i < KEYS; i++) {
    const t0 = performance.now();
    state = state.apply(state.tr.insertText("x"));
    times.push(performance.now() - t0);
  }
  return times;
}

const pct = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const fmt = (xs: number[]) => `p50 ${pct(xs, 50).toFixed(2)} ms, p95 ${pct(xs, 95).toFixed(2)} ms`;

const all = typing(editorState(true));
const without = typing(editorState(false));
const alone = typing(commentsOnly());
console.log(`${BLOCKS} blocks, ${ids.length} threads, ${KEYS} keys (state update only, no DOM):`);
console.log(`  every behaviour with comments:    ${fmt(all)}`);
console.log(`  every behaviour without comments: ${fmt(without)}`);
console.log(`  the comments behaviour alone:     ${fmt(alone)}; goal (whole keystroke to paint) p95 <= 16 ms`);

const anchors = new Map(ids.map((id, i) => [id, 200 + i * 37]));
const place = (active: string | null) => {
  const t0 = performance.now();
  placeThreads({ ids, activeId: active, anchorTop: (id) => anchors.get(id)!, height: () => 100 });
  return performance.now() - t0;
};
const placements = Array.from({ length: 200 }, (_, i) => place(i % 2 ? ids[Math.floor(ids.length / 2)] : null));
console.log(`  placement of ${ids.length} threads (pure part of the panel layout): ${fmt(placements)}; goal (whole layout) <= 50 ms`);
