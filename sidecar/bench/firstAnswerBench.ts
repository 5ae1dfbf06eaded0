// Enter to the first streamed chunk, side by side in one run: the bare Claude Code program against the sidecar
// (a new chat with a prepared process, a new chat cold, a follow-up), all against an instant offline Messages API
// on loopback. Runs are interleaved so that both sides see the same load.
// Goals: new chat prepared <= 1.0 s p50; follow-up <= 300 ms p50; cold <= 1.2x the bare program.
//   npm run build && node --import tsx bench/firstAnswerBench.ts [rounds]
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { performance } from "node:perf_hooks";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { Sidecar, tempDir } from "../test/harness";
// @ts-expect-error plain JavaScript module of the tests
import { startFakeMessagesApi } from "../test/real-cli/fakeMessagesApi.mjs";

const CLI = fileURLToPath(new URL("../node_modules/@anthropic-ai/claude-code/cli.js", import.meta.url));
const KEY = "sk-ant-bench-0000";
const rounds = Number(process.argv[2] ?? 7);
const now = () => performance.now();
const p50 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const api = await startFakeMessagesApi(undefined, { apiKey: KEY });
const baseUrl = `http://127.0.0.1:${api.port}`;
const home = tempDir();
mkdirSync(path.join(home, "work"), { recursive: true });
const clean: NodeJS.ProcessEnv = { ...process.env, HOME: home };
for (const k of ["ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "CLAUDE_CODE_OAUTH_TOKEN", "CLAUDE_CONFIG_DIR"]) delete clean[k];

/** The program alone, as documented: stream-json both ways, the key and address in its environment. */
async function bare(quiet: boolean): Promise<{ cold: number; followUp: number }> {
  const env = { ...clean, ANTHROPIC_API_KEY: KEY, ANTHROPIC_BASE_URL: baseUrl, ...(quiet ? { CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1" } : {}) };
  const t0 = now();
  const p = spawn(
    process.execPath,
    [
      CLI,
      "--output-format",
      "stream-json",
      "--verbose",
      "--input-format",
      "stream-json",
      "--include-partial-messages",
      "--tools",
      "Read,Grep,Glob,Bash,WebFetch,WebSearch",
    ],
    { env, cwd: path.join(home, "work"), stdio: ["pipe", "pipe", "ignore"] },
  );
  const say = (text: string) =>
    p.stdin.write(JSON.stringify({ type: "user", message: { role: "user", content: [{ type: "text", text }] }, parent_tool_use_id: null }) + "\n");
  const firsts: number[] = [];
  const results: number[] = [];
  let waiting = true;
  const lines = createInterface({ input: p.stdout });
  const seen = new Promise<void>((resolve) =>
    lines.on("line", (l) => {
      const m = JSON.parse(l);
      if (waiting && m.type === "stream_event" && m.event?.delta?.type === "text_delta") {
        waiting = false;
        firsts.push(now());
      }
      if (m.type === "result") {
        results.push(now());
        if (results.length === 2) resolve();
      }
    }),
  );
  say("hello");
  while (results.length < 1) await sleep(5);
  await sleep(300);
  waiting = true;
  const t1 = now();
  say("and again");
  await seen;
  p.stdin.end();
  await new Promise((r) => p.once("exit", r));
  return { cold: firsts[0] - t0, followUp: firsts[1] - t1 };
}

const sc = new Sidecar(
  tempDir(),
  {},
  { HOME: home, CLAUDE_CLI_PATH: CLI, TESSEL_AGENT_API_KEY: KEY, TESSEL_AGENT_BASE_URL: baseUrl, ANTHROPIC_API_KEY: undefined, ANTHROPIC_BASE_URL: undefined },
);
// Arrival times of lines, for chunks that come before the session id is known.
const arrived = new Map<object, number>();
sc.onLine = (l) => arrived.set(l, now());

async function sidecarNewChat(prepared: boolean): Promise<{ newChat: number; followUp: number }> {
  const title = `Doc ${Math.random()}`;
  if (prepared) {
    await sc.response(sc.request("prepare_session", { document_title: title, user_provided_directory: null, model: null, permission_mode: null }));
    await sleep(4000); // the panel has been open a while before the user sends
  }
  const before = sc.lines.length;
  const t0 = now();
  const id = await sc.sessionId(sc.init({ document_title: title, message: "hello" }));
  await sc.waitFor(
    () => sc.lines.slice(before).some((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== ""),
    "first chunk",
    60_000,
  );
  const chunk = sc.lines.slice(before).find((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== "")!;
  const newChat = (arrived.get(chunk) ?? now()) - t0;
  await sc.doneCount(id, 1);
  await sc.waitFor((l) => l.method === "title_generated" && l.params.session_id === id, "title", 60_000);
  await sleep(300);
  const before2 = sc.lines.length;
  const t1 = now();
  sc.send(id, "and again");
  await sc.waitFor(
    () => sc.lines.slice(before2).some((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== ""),
    "follow-up chunk",
    60_000,
  );
  const chunk2 = sc.lines.slice(before2).find((l) => l.method === "stream_chunk" && l.params.session_id === id && l.params.chunk !== "")!;
  const followUp = (arrived.get(chunk2) ?? now()) - t1;
  await sc.doneCount(id, 2);
  await sc.response(sc.request("stop_session", { session_id: id }));
  return { newChat, followUp };
}

const r = {
  bareQuiet: [] as number[],
  bareLoud: [] as number[],
  bareFollow: [] as number[],
  prepared: [] as number[],
  cold: [] as number[],
  follow: [] as number[],
};
// A warm-up of each, left out: the first reads of the 13 MB program come from disk.
await bare(true);
await sidecarNewChat(false);
for (let i = 0; i < rounds; i++) {
  const b = await bare(true);
  r.bareQuiet.push(b.cold);
  r.bareFollow.push(b.followUp);
  r.bareLoud.push((await bare(false)).cold);
  const c = await sidecarNewChat(false);
  r.cold.push(c.newChat);
  r.follow.push(c.followUp);
  r.prepared.push((await sidecarNewChat(true)).newChat);
}
await sc.close();
api.close();

const ms = (x: number) => `${x.toFixed(0)} ms`;
const load = os
  .loadavg()
  .map((x) => x.toFixed(2))
  .join(" ");
console.log(`Enter to first streamed chunk, p50 of ${rounds} interleaved rounds (load average ${load}, ${os.cpus().length} CPUs)`);
console.log(`  bare program, CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1, cold:  ${ms(p50(r.bareQuiet))}`);
console.log(`  bare program, without it, cold:                                ${ms(p50(r.bareLoud))}`);
console.log(`  bare program, follow-up:                                       ${ms(p50(r.bareFollow))}`);
console.log(`  sidecar, new chat, prepared process:                           ${ms(p50(r.prepared))}   goal <= 1000 ms`);
console.log(
  `  sidecar, new chat, cold:                                       ${ms(p50(r.cold))}   ${(p50(r.cold) / p50(r.bareQuiet)).toFixed(2)}x the bare program (goal <= 1.2x)`,
);
console.log(`  sidecar, follow-up:                                            ${ms(p50(r.follow))}   goal <= 300 ms`);
console.log(`  all: ${JSON.stringify(Object.fromEntries(Object.entries(r).map(([k, v]) => [k, v.map((x) => Math.round(x))])))}`);
