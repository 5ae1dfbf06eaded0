// Intake of streamed reply text by the chat hub: 2,000 chunks a second for 10 s
// (by default), paced in 10 ms ticks as the shell delivers them, with a reply
// closing every 400 chunks and a tool request every 1,000. One subscriber stands
// in for an open chat view. Reports main-thread time per chunk (mean, p50, p99)
// and local-storage writes per second. The session already holds 200 messages,
// so each write re-reads and re-writes a realistic list.
//   cd web && npx tsx bench/chatHub.bench.ts [--rate 2000] [--seconds 10]
import { parseArgs } from "node:util";
import { performance } from "node:perf_hooks";
import { ChatHub } from "../src/chat/model/chatHub";
import { fakeChatStore } from "../src/chat/model/testing/fakes";

const { values } = parseArgs({ options: { rate: { type: "string", default: "2000" }, seconds: { type: "string", default: "10" } } });
const RATE = Number(values.rate);
const SECONDS = Number(values.seconds);
const TICK_MS = 10;

const { store, storage } = fakeChatStore(Date.now);
store.writeChatMessages(
  "S",
  Array.from({ length: 200 }, (_, i) => ({
    id: `m${i}`,
    role: i % 2 ? ("assistant" as const) : ("user" as const),
    content: "A message of a realistic length. ".repeat(8),
  })),
);
const writesBefore = storage.writes;
const hub = new ChatHub({ desktop: true, invoke: async () => null, store });
let seen = 0;
hub.subscribe("S", () => void seen++);

const costs: number[] = [];
let sent = 0;
const total = RATE * SECONDS;
const perTick = (RATE * TICK_MS) / 1000;
const chunkText = "word ".repeat(3);
const started = performance.now();

await new Promise<void>((resolve) => {
  const tick = () => {
    for (let i = 0; i < perTick && sent < total; i++, sent++) {
      const [name, payload] =
        sent % 1000 === 999
          ? ["chat-tool-request", { session_id: "S", request_id: `r${sent}`, tool_name: "mcp__tessel-document__read_document", tool_input: {} }]
          : sent % 400 === 399
            ? ["chat-stream-chunk", { session_id: "S", chunk: "", done: true }]
            : ["chat-stream-chunk", { session_id: "S", chunk: chunkText, done: false }];
      const t0 = performance.now();
      hub.receive(name as string, payload);
      costs.push(performance.now() - t0);
    }
    if (sent >= total) resolve();
    else setTimeout(tick, TICK_MS);
  };
  tick();
});

const wall = (performance.now() - started) / 1000;
const sorted = [...costs].sort((a, b) => a - b);
const pct = (p: number) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const mean = costs.reduce((a, b) => a + b, 0) / costs.length;
const writes = storage.writes - writesBefore;
console.log(`chunks delivered: ${sent} in ${wall.toFixed(1)} s (subscriber saw ${seen})`);
console.log(
  `main-thread time per chunk: mean ${(mean * 1000).toFixed(1)} µs, p50 ${(pct(50) * 1000).toFixed(1)} µs, p99 ${(pct(99) * 1000).toFixed(1)} µs, max ${(sorted.at(-1)! * 1000).toFixed(0)} µs (goal ≤ 500 µs)`,
);
console.log(
  `storage writes: ${writes} (${(writes / wall).toFixed(1)}/s) for ${sent} chunks; closing points: ${Math.floor(sent / 400)} replies + ${Math.floor(sent / 1000)} tool entries`,
);
console.log(`stored messages: ${store.readChatMessages("S").length}`);
