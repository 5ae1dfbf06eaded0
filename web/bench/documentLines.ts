// Line-operation benchmarks: read_document ("txt"), one insert_line and one
// replace_line in view and headless mode, and the Yjs update of a one-line
// headless edit, on documents of 1,000, 10,000 and 50,000 top-level blocks.
// Run: npx tsx bench/documentLines.ts
// Figures are medians of several runs, in CPU milliseconds of this process
// (user + system), which a busy shared machine disturbs far less than wall time.
import { JSDOM } from "jsdom";
import { EditorState } from "prosemirror-state";
import * as Y from "yjs";
import { DocumentAccessor, insertLine, readDocument, replaceLine, type OperationContext } from "../src/agent";
import { writeDocToYDoc } from "../src/document";
import { mixedDocument } from "./documentFixtures";

const dom = new JSDOM("<!doctype html><html><body></body></html>");
Object.assign(globalThis, { window: dom.window, document: dom.window.document, navigator: dom.window.navigator });
const { EditorView } = await import("prosemirror-view");

const session = { documentPublicId: "bench", documentTitle: "Benchmark", documentEmojiIcon: null, userPublicID: null };
const SIZES = [1_000, 10_000, 50_000];
const RUNS = 7;

function median(xs: number[]): number {
  const sorted = [...xs].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function cpuMs(): number {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
}

/** Median CPU time of `fn`; `setup` runs before each sample and is not counted. */
function time(fn: () => void, setup: () => void = () => {}, runs = RUNS): number {
  for (let i = 0; i < 2; i++) {
    setup();
    fn(); // warm-up
  }
  const samples: number[] = [];
  for (let i = 0; i < runs; i++) {
    setup();
    const t0 = cpuMs();
    fn();
    samples.push(cpuMs() - t0);
  }
  return median(samples);
}

function expectSuccess(r: { success: boolean }): void {
  if (!r.success) throw new Error(`operation failed: ${JSON.stringify(r)}`);
}

const rows: Record<string, string | number>[] = [];
for (const blocks of SIZES) {
  const doc = mixedDocument(blocks);
  const middle = Math.floor(blocks / 2);

  // View mode: a real EditorView over jsdom; each run starts from the same state.
  const view = new EditorView(document.createElement("div"), { state: EditorState.create({ doc }) });
  const viewCtx: OperationContext = { target: { mode: "view", view, ydoc: new Y.Doc() }, session };
  const reset = () => view.updateState(EditorState.create({ doc }));
  const readTxt = time(() => expectSuccess(readDocument(viewCtx, { format: "txt" })));
  const viewInsert = time(() => expectSuccess(insertLine(viewCtx, { markup: "A new **line**", format: "md", line: 3 * middle })), reset);
  const viewReplace = time(() => expectSuccess(replaceLine(viewCtx, { markup: "Replaced line", format: "md", line: 3 * middle + 1 })), reset);
  view.destroy();

  // Headless mode: a fresh accessor per operation over one long-lived shared
  // document, as the background executor does; the first operation on a
  // shared document also pays for converting it (reported separately).
  const fresh = () => {
    const ydoc = new Y.Doc();
    writeDocToYDoc(doc, ydoc);
    return ydoc;
  };
  const shared = fresh();
  const headless = (): OperationContext => ({ target: { mode: "headless", accessor: new DocumentAccessor(shared) }, session });
  let cold!: Y.Doc;
  const hFirstRead = time(
    () => expectSuccess(readDocument({ target: { mode: "headless", accessor: new DocumentAccessor(cold) }, session }, { format: "txt" })),
    () => (cold = fresh()),
    3,
  );
  const hRead = time(() => expectSuccess(readDocument(headless(), { format: "txt" })));
  let k = 0;
  const hInsert = time(() => expectSuccess(insertLine(headless(), { markup: `A new line ${k++}`, format: "md", line: 3 * middle })));
  const hReplace = time(() => expectSuccess(replaceLine(headless(), { markup: `Replaced *line* ${k++}`, format: "md", line: 3 * middle + 1 })));

  // Size of the update a one-line headless edit sends to other replicas.
  const y = fresh();
  void new DocumentAccessor(y).doc;
  let updateBytes = 0;
  y.on("update", (u: Uint8Array) => (updateBytes += u.byteLength));
  expectSuccess(
    replaceLine({ target: { mode: "headless", accessor: new DocumentAccessor(y) }, session }, { markup: "Edited", format: "md", line: 3 * middle + 1 }),
  );

  rows.push({
    blocks,
    "read txt (view) ms": +readTxt.toFixed(2),
    "read txt (headless) ms": +hRead.toFixed(2),
    "first read of a shared doc (headless) ms": +hFirstRead.toFixed(2),
    "insert view ms": +viewInsert.toFixed(2),
    "replace view ms": +viewReplace.toFixed(2),
    "insert headless+sync ms": +hInsert.toFixed(2),
    "replace headless+sync ms": +hReplace.toFixed(2),
    "1-line update bytes": updateBytes,
  });
}
console.table(rows);
const per = (key: string) => rows.map((r) => ((r[key] as number) / (r.blocks as number)) * 1000);
console.log("cost per 1,000 blocks (ms), by size — flat or falling means linear or better:");
for (const key of Object.keys(rows[0]).filter((k) => k.endsWith("ms")))
  console.log(
    `  ${key}: ${per(key)
      .map((x) => x.toFixed(2))
      .join(" / ")}`,
  );
