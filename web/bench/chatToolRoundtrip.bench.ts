// One agent tool request through the interface: the shell's event enters the
// chat hub, the background executor runs the operation, and the result leaves
// through "submit_chat_tool_result". Measured from the event to the command
// call, for a mix of read_document, insert_line, replace_line and delete_line
// on documents of 1,000 and 10,000 top-level blocks, headless (shared document
// held by the registry) and in view mode (an open editor). p50 and p99 in
// milliseconds, both modes side by side from one run: CPU time of this process
// (user + system), which a busy shared machine disturbs far less than wall
// time, and wall time beside it.
//   cd web && npx tsx bench/chatToolRoundtrip.bench.ts [--requests 60]
import { JSDOM } from "jsdom";
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { EditorState } from "prosemirror-state";
import * as Y from "yjs";
import { writeDocToYDoc } from "../src/document";
import { BackgroundExecutor } from "../src/chat/model/backgroundExecutor";
import { ChatHub } from "../src/chat/model/chatHub";
import { OpenEditors } from "../src/chat/model/openEditors";
import { fakeChatStore } from "../src/chat/model/testing/fakes";
import { mixedDocument } from "./documentFixtures";

const dom = new JSDOM("<!doctype html><html><body></body></html>");
Object.assign(globalThis, { window: dom.window, document: dom.window.document, navigator: dom.window.navigator });
const { EditorView } = await import("prosemirror-view");

const { values } = parseArgs({ options: { requests: { type: "string", default: "60" } } });
const REQUESTS = Number(values.requests);
const SIZES = [1_000, 10_000];
const DOC = "benchdoc12345";
const cpuMs = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
};
const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};

const TOOLS: Array<[string, (i: number) => Record<string, unknown>]> = [
  ["read_document", () => ({})],
  ["insert_line", (i) => ({ markup: `Inserted paragraph ${i}`, format: "md", line: 40 + (i % 50) })],
  ["replace_line", (i) => ({ markup: `Replaced **paragraph** ${i}`, format: "md", line: 41 + (i % 50) })],
  ["delete_line", (i) => ({ line: 40 + (i % 50) })],
];

interface Figures {
  p50: number;
  p99: number;
  wallP50: number;
  byTool: Record<string, number>;
}

async function run(blocks: number, mode: "headless" | "view"): Promise<Figures> {
  const { store } = fakeChatStore(Date.now);
  const sentAt = new Map<string, [number, number]>();
  const took: Array<[string, number, number]> = [];
  let answered = 0;
  const hub = new ChatHub({
    desktop: true,
    store,
    invoke: async (name, args) => {
      if (name === "submit_chat_tool_result") {
        const id = args.requestId as string;
        const [wall, cpu] = sentAt.get(id)!;
        took.push([id.split(":")[0], cpuMs() - cpu, performance.now() - wall]);
        answered++;
      }
      return null;
    },
  });
  const ydoc = new Y.Doc();
  const doc = mixedDocument(blocks);
  writeDocToYDoc(doc, ydoc);
  const editors = new OpenEditors();
  if (mode === "view") {
    const view: InstanceType<typeof EditorView> = new EditorView(document.createElement("div"), {
      state: EditorState.create({ doc }),
      dispatchTransaction: (tr) => view.updateState(view.state.apply(tr)),
    });
    editors.register(DOC, { view, ydoc });
  }
  const executor = new BackgroundExecutor({
    hub,
    registry: () => ({ acquire: () => {}, release: () => {}, get: () => ({ getYDoc: () => ydoc }), ensureInitialized: async () => {} }),
    editors,
    store,
    updateDocument: async () => ({ status: 200 }),
    isLocalDocument: async () => false,
  });
  executor.register({ sessionId: "S", documentPublicId: DOC, documentTitle: "Bench", documentEmojiIcon: "", userPublicID: "u", directory: null });
  for (let i = 0; i < REQUESTS + 4; i++) {
    const [tool, input] = TOOLS[i % TOOLS.length];
    const id = `${tool}:${i}`;
    sentAt.set(id, [performance.now(), cpuMs()]);
    hub.receive("chat-tool-request", { session_id: "S", request_id: id, tool_name: `mcp__tessel-document__${tool}`, tool_input: input(i) });
    while (answered <= i) await new Promise((r) => setImmediate(r));
  }
  executor.destroy();
  const measured = took.slice(4); // the first of each tool warms caches and the JIT
  const cpu = measured.map(([, ms]) => ms);
  const byTool: Record<string, number> = {};
  for (const [tool] of TOOLS)
    byTool[tool] = pct(
      measured.filter(([t]) => t === tool).map(([, ms]) => ms),
      50,
    );
  return {
    p50: pct(cpu, 50),
    p99: pct(cpu, 99),
    wallP50: pct(
      measured.map(([, , w]) => w),
      50,
    ),
    byTool,
  };
}

console.log(`${REQUESTS} requests per case (read/insert/replace/delete in turn), event in to result out`);
for (const blocks of SIZES) {
  for (const mode of ["headless", "view"] as const) {
    const r = await run(blocks, mode);
    const tools = Object.entries(r.byTool)
      .map(([t, ms]) => `${t} ${ms.toFixed(1)}`)
      .join(", ");
    console.log(
      `${String(blocks).padStart(6)} blocks ${mode.padEnd(8)} CPU p50 ${r.p50.toFixed(1)} ms  p99 ${r.p99.toFixed(1)} ms  wall p50 ${r.wallP50.toFixed(1)} ms  (CPU p50 per tool: ${tools})`,
    );
  }
}
// The engine's own share: a request no operation handles (answered "Unknown tool").
{
  const TOOLS_SAVED = TOOLS.splice(0, TOOLS.length, ["no_such_tool", () => ({})]);
  const r = await run(10_000, "headless");
  console.log(`engine only (hub, executor, result; no operation): CPU p50 ${r.p50.toFixed(2)} ms  p99 ${r.p99.toFixed(2)} ms`);
  TOOLS.splice(0, TOOLS.length, ...TOOLS_SAVED);
}
console.log("goals: p50 ≤ 30 ms at 10,000 blocks headless, ≤ 20 ms in view mode");
