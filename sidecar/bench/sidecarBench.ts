// Measures the sidecar's own costs with the fake CLI, so that neither a model nor the shell is in the figures:
//  1. per document tool round trip: from the CLI sending the tool call to it receiving the result, minus the
//     time this script (standing in for the shell and the editor) held the request before answering;
//  2. from writing "init_session" to the first stream chunk, for a cold sidecar and for later sessions;
//     for comparison also with the real Claude Code CLI against the offline Messages API, where possible.
// Goals: <= 5 ms p50 per round trip; <= 300 ms to the first chunk.
import { performance } from "node:perf_hooks";
import { Sidecar, tempDir } from "../test/harness";
import { realCliUnavailable, realSidecar } from "../test/real-cli/realSidecar";

const now = () => performance.timeOrigin + performance.now();
const pct = (xs: number[], p: number) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))];
const fmt = (xs: number[]) => `p50 ${pct(xs, 50).toFixed(2)} ms, p90 ${pct(xs, 90).toFixed(2)} ms, max ${Math.max(...xs).toFixed(2)} ms (n=${xs.length})`;

async function toolRoundTrips(calls: number): Promise<{ call: number[]; withPermission: number[] }> {
  const steps = Array.from({ length: calls }, () => ({ tool: "mcp__tessel-document__read_document", input: { format: "txt" } }));
  const sc = new Sidecar(tempDir(), { turns: [{ steps }] });
  const held = new Map<string, number>();
  let id = "";
  sc.onLine = (l, at) => {
    if (l.method !== "tool_request") return;
    const result = { success: true, title: "Plan", publicId: "doc1", emojiIcon: "", content: "0 | # Plan\n1 | Intro" };
    sc.request("tool_result", { session_id: id, request_id: l.params.request_id, result });
    held.set(l.params.request_id, now() - at);
  };
  id = await sc.sessionId(sc.init());
  await sc.doneCount(id, 1);
  const requests = sc.notifications("tool_request", id).map((l) => held.get(l.params.request_id) ?? 0);
  const results = sc.cliLog().filter((e) => e.kind === "tool_result");
  await sc.close();
  // The first calls pay for warming up the process; leave them out.
  const skip = 5;
  return {
    call: results.slice(skip).map((r, i) => r.answeredAt - r.sentAt - requests[i + skip]),
    withPermission: results.slice(skip).map((r, i) => r.answeredAt - r.askedAt - requests[i + skip]),
  };
}

async function firstChunk(sessions: number): Promise<{ cold: number; warm: number[] }> {
  const dir = tempDir();
  const turns = Array.from({ length: sessions }, () => ({ steps: [{ text: "Hello" }] }));
  let cold = 0;
  const warm: number[] = [];
  for (let i = 0; i < sessions; i++) {
    // Each session is its own Claude Code process; the first also starts the sidecar itself.
    const sc = i === 0 ? new Sidecar(dir, { turns }) : shared!;
    shared = sc;
    const t0 = now();
    let first = 0;
    const initId = sc.init({ message: `message ${i}` });
    const id = await sc.sessionId(initId);
    await sc.waitFor((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== "", "first chunk");
    first = now() - t0;
    if (i === 0) cold = first;
    else warm.push(first);
    await sc.doneCount(id, 1);
    // Let the title's one-shot query finish so that it does not share the CPU with the next start.
    await sc.waitFor((l) => l.method === "title_generated" && l.params.session_id === id, "title");
  }
  await shared?.close();
  return { cold, warm };
}
let shared: Sidecar | null = null;

const rt = await toolRoundTrips(200);
console.log(`tool round trip, sidecar's part (CLI tool call -> result):      ${fmt(rt.call)}   goal p50 <= 5 ms`);
console.log(`tool round trip incl. permission question (canUseTool):         ${fmt(rt.withPermission)}`);
const fc = await firstChunk(11);
console.log(`init_session -> first chunk, cold (starts the sidecar too):      ${fc.cold.toFixed(1)} ms   goal <= 300 ms`);
console.log(`init_session -> first chunk, sidecar already running:            ${fmt(fc.warm)}   goal <= 300 ms`);

const unavailable = realCliUnavailable();
if (unavailable) console.log(`init_session -> first chunk with the real CLI: skipped (${unavailable})`);
else {
  const dir = tempDir();
  const sc = realSidecar(dir, true);
  const times: number[] = [];
  for (let i = 0; i < 3; i++) {
    const t0 = now();
    const id = await sc.sessionId(sc.init({ message: `hello ${i}` }));
    await sc.waitFor((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== "", "first chunk", 60_000);
    times.push(now() - t0);
    await sc.doneCount(id, 1);
    await sc.waitFor((l) => l.method === "title_generated" && l.params.session_id === id, "title", 60_000);
  }
  await sc.close();
  console.log(`init_session -> first chunk with the real CLI (offline API), for information: ${times.map((t) => t.toFixed(0)).join(", ")} ms`);
}
