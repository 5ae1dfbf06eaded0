// A stand-in for the agent sidecar, driven by the tests. It records every request
// line it receives (one per line in received.jsonl beside it) and answers according
// to fake-config.json beside it:
//   { "init": "ok" | "silent" | "die" | "error" | "no_session_id" | "numeric_session_id" }
// Like the real sidecar, it answers a "send_message" for a session it has not started
// with the error "Session <id> not found".
// A "send_message" whose text starts with a command scripts the fake further:
//   "!emit <lines>"   writes <lines> (newline-separated) to stdout verbatim
//   "!later <ms> <lines>" writes <lines> after <ms> milliseconds
//   "!stderr <lines>" writes <lines> to stderr
//   "!exit <code>"    exits with that status
//   "!error <text>"   answers this request with a JSON-RPC error
import { appendFileSync, readFileSync } from "node:fs";
import { createInterface } from "node:readline";

const here = new URL(".", import.meta.url).pathname;
// Read at each start of a session, so a test can change the answer between attempts.
function readConfig() {
  try {
    return JSON.parse(readFileSync(here + "fake-config.json", "utf8"));
  } catch {
    return {};
  }
}

const send = (obj) => process.stdout.write(JSON.stringify(obj) + "\n");
process.stderr.write(`fake sidecar up, CLAUDE_CLI_PATH=${process.env.CLAUDE_CLI_PATH}\n`);
if (process.env.TESSEL_CHAT_TEST_MARKER) process.stderr.write(`marker=${process.env.TESSEL_CHAT_TEST_MARKER}\n`);
let sessions = 0;
const known = new Set();

const rl = createInterface({ input: process.stdin, crlfDelay: Infinity });
rl.on("line", (line) => {
  appendFileSync(here + "received.jsonl", line + "\n");
  const req = JSON.parse(line);
  const p = req.params ?? {};
  if (req.method === "init_session") {
    const mode = readConfig().init ?? "ok";
    if (mode === "silent") return;
    if (mode === "die") process.exit(1);
    if (mode === "error") return send({ jsonrpc: "2.0", id: req.id, error: { code: -32603, message: "no agent" } });
    if (mode === "no_session_id") return send({ jsonrpc: "2.0", id: req.id, result: { other: 1 } });
    if (mode === "numeric_session_id") return send({ jsonrpc: "2.0", id: req.id, result: { session_id: 7 } });
    const id = p.session_id ?? `session-${++sessions}`;
    known.add(id);
    send({ jsonrpc: "2.0", id: req.id, result: { session_id: id } });
    send({ jsonrpc: "2.0", method: "stream_chunk", params: { session_id: id, chunk: "hello", done: true } });
    return;
  }
  // Tells what reached this process's environment (the agent's connection), for the tests of that road.
  if (req.method === "get_agent_status") {
    return send({ jsonrpc: "2.0", id: req.id, result: { key_ending: process.env.TESSEL_AGENT_API_KEY?.slice(-4) ?? null, key_length: process.env.TESSEL_AGENT_API_KEY?.length ?? 0, argv: process.argv.slice(1), pid: process.pid } });
  }
  if (req.method === "send_message" && !known.has(p.session_id)) {
    return send({ jsonrpc: "2.0", id: req.id, error: { code: -32602, message: `Session ${p.session_id} not found` } });
  }
  if (req.method === "send_message" && typeof p.message === "string" && p.message.startsWith("!")) {
    const [cmd, ...rest] = p.message.split(" ");
    const arg = rest.join(" ");
    if (cmd === "!emit") process.stdout.write(arg + "\n");
    else if (cmd === "!later") setTimeout(() => process.stdout.write(rest.slice(1).join(" ") + "\n"), Number(rest[0]));
    else if (cmd === "!stderr") process.stderr.write(arg + "\n");
    else if (cmd === "!exit") process.exit(Number(arg));
    else if (cmd === "!error") send({ jsonrpc: "2.0", id: req.id, error: { code: 1, message: arg } });
  }
});
rl.on("close", () => process.exit(0));
