// A sidecar for the agent-bridge benchmarks. It answers init_session with the session
// "bench" and takes commands as send_message texts:
//   "!prepare N"  builds N stream_chunk lines in memory
//   "!flood"      writes them as fast as the pipe takes them, then a title
//                 "flood-done"
//   "!ping N"     N round trips: a tool_request whose input carries the monotonic
//                 time it was written; each tool_result carries the shell's send time
//                 in "t", and its arrival here is timed; the last result is followed
//                 by a title holding the JSON list of those delays in nanoseconds
// Any other send_message is acknowledged with a title "got <bytes>" (the length of
// the line received), so a large message can be timed to its arrival.
import { createInterface } from "node:readline";

const send = (obj) => process.stdout.write(JSON.stringify(obj) + "\n");
const now = () => process.hrtime.bigint();
let flood = "";
let pings = 0;
const delays = [];

const ping = () =>
  send({
    jsonrpc: "2.0",
    method: "tool_request",
    params: { session_id: "bench", request_id: `q${pings}`, tool_name: "read_document", tool_input: { t: String(now()) } },
  });

const rl = createInterface({ input: process.stdin, crlfDelay: Infinity });
rl.on("line", (line) => {
  const arrived = now();
  const req = JSON.parse(line);
  const p = req.params ?? {};
  if (req.method === "init_session") return send({ jsonrpc: "2.0", id: req.id, result: { session_id: "bench" } });
  if (req.method === "tool_result") {
    delays.push(Number(arrived - BigInt(p.result.t)));
    if (--pings > 0) return ping();
    return send({ jsonrpc: "2.0", method: "title_generated", params: { session_id: "bench", title: JSON.stringify(delays) } });
  }
  if (req.method !== "send_message") return;
  const [cmd, arg] = String(p.message).split(" ");
  if (cmd === "!prepare") {
    const parts = [];
    for (let i = 0; i < Number(arg); i++)
      parts.push(JSON.stringify({ jsonrpc: "2.0", method: "stream_chunk", params: { session_id: "bench", chunk: `token ${i} of the answer`, done: false } }));
    flood = parts.join("\n") + "\n";
    return send({ jsonrpc: "2.0", method: "title_generated", params: { session_id: "bench", title: "prepared" } });
  }
  if (cmd === "!flood") {
    process.stdout.write(flood);
    return send({ jsonrpc: "2.0", method: "title_generated", params: { session_id: "bench", title: "flood-done" } });
  }
  if (cmd === "!ping") {
    pings = Number(arg);
    delays.length = 0;
    return ping();
  }
  send({ jsonrpc: "2.0", method: "title_generated", params: { session_id: "bench", title: `got ${line.length}` } });
});
rl.on("close", () => process.exit(0));
