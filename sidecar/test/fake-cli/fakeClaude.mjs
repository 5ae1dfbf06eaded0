#!/usr/bin/env node
// Test double for the Claude Code CLI: speaks its stream-json control protocol on stdin/stdout and plays a
// scripted list of turns instead of calling a model. See README.md beside this file for the script format.
import { randomUUID } from "node:crypto";
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createInterface } from "node:readline";
import path from "node:path";

const argv = process.argv.slice(2);
const logPath = process.env.FAKE_CLI_LOG;
const script = process.env.FAKE_CLI_SCRIPT ? JSON.parse(readFileSync(process.env.FAKE_CLI_SCRIPT, "utf8")) : {};
const log = (kind, data) => {
  if (logPath) appendFileSync(logPath, JSON.stringify({ kind, pid: process.pid, at: performance.timeOrigin + performance.now(), ...data }) + "\n");
};
// The SDK writes `--flag=value` (0.3.x) or `--flag value` (0.2.x); accept both.
const flag = (name) => {
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === `--${name}`) return argv[i + 1];
    if (argv[i].startsWith(`--${name}=`)) return argv[i].slice(name.length + 3);
  }
  return undefined;
};
log("start", { argv, cwd: process.cwd() });
if (script.exitAtStart !== undefined) {
  process.stderr.write("fake-claude: scripted crash at start\n");
  process.exit(script.exitAtStart);
}

const out = (msg) => process.stdout.write(JSON.stringify(msg) + "\n");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Sessions live per working folder, as with the real CLI: a resume from another folder finds nothing.
const stateDir = process.env.FAKE_CLI_STATE;
const sessionFile = (id) => path.join(stateDir, encodeURIComponent(process.cwd()), id);
const resumeId = flag("resume");
let sessionId = resumeId ?? flag("session-id") ?? randomUUID();
let resumeMissing = false;
if (stateDir) {
  if (resumeId) resumeMissing = !existsSync(sessionFile(resumeId));
  else {
    mkdirSync(path.dirname(sessionFile(sessionId)), { recursive: true });
    writeFileSync(sessionFile(sessionId), "");
  }
}

let nextRequest = 0;
const waiting = new Map(); // our control request id -> resolve
const request = (req) =>
  new Promise((resolve) => {
    const id = `fake-${++nextRequest}`;
    waiting.set(id, resolve);
    out({ type: "control_request", request_id: id, request: req });
  });

let plainQuery = true; // no in-process MCP servers: a one-shot query such as a title
let interrupted = null; // resolve function of a hanging step
let interruptRequested = false;
const turns = (script.turns ?? []).map((t) => ({ ...t, used: false }));
let initSent = false;
let lastToolText = "";
let busy = Promise.resolve();

function pickTurn(text) {
  const turn = turns.find((t) => !t.used && (t.when === undefined || text.includes(t.when)));
  if (turn) turn.used = true;
  return turn ?? { steps: [{ text: `echo: ${text}` }] };
}

function assistant(content, extra = {}) {
  out({
    type: "assistant",
    message: {
      id: `msg_${randomUUID()}`,
      type: "message",
      role: "assistant",
      model: flag("model") ?? "fake",
      content,
      stop_reason: null,
      usage: { input_tokens: 1, output_tokens: 1 },
    },
    parent_tool_use_id: null,
    uuid: randomUUID(),
    session_id: sessionId,
    ...extra,
  });
}

function streamText(text) {
  const id = `msg_${randomUUID()}`;
  const ev = (event) => out({ type: "stream_event", event, parent_tool_use_id: null, uuid: randomUUID(), session_id: sessionId });
  ev({ type: "message_start", message: { id, type: "message", role: "assistant", content: [], model: "fake", usage: { input_tokens: 1, output_tokens: 0 } } });
  ev({ type: "content_block_start", index: 0, content_block: { type: "text", text: "" } });
  for (const piece of text.match(/.{1,8}/gs) ?? []) ev({ type: "content_block_delta", index: 0, delta: { type: "text_delta", text: piece } });
  ev({ type: "content_block_stop", index: 0 });
  ev({ type: "message_stop" });
  out({
    type: "assistant",
    message: {
      id,
      type: "message",
      role: "assistant",
      model: "fake",
      content: [{ type: "text", text }],
      stop_reason: "end_turn",
      usage: { input_tokens: 1, output_tokens: 1 },
    },
    parent_tool_use_id: null,
    uuid: randomUUID(),
    session_id: sessionId,
  });
}

function toolResultMessage(toolUseId, text, isError) {
  out({
    type: "user",
    message: { role: "user", content: [{ type: "tool_result", tool_use_id: toolUseId, content: text, is_error: isError }] },
    parent_tool_use_id: null,
    uuid: randomUUID(),
    session_id: sessionId,
  });
}

// Wall-clock milliseconds with sub-millisecond precision, comparable across processes (for benchmarks).
const now = () => performance.timeOrigin + performance.now();

async function useTool(step) {
  const askedAt = now();
  const toolUseId = `toolu_${randomUUID().replaceAll("-", "")}`;
  assistant([{ type: "tool_use", id: toolUseId, name: step.tool, input: step.input ?? {} }]);
  const decision = await request({ subtype: "can_use_tool", tool_name: step.tool, input: step.input ?? {}, tool_use_id: toolUseId });
  log("permission", { tool: step.tool, decision });
  const verdict = decision?.response ?? {};
  if (verdict.behavior !== "allow") {
    lastToolText = verdict.message ?? "denied";
    toolResultMessage(toolUseId, lastToolText, true);
    return;
  }
  const prefix = "mcp__";
  if (step.tool.startsWith(prefix)) {
    const [server, name] = step.tool.slice(prefix.length).split("__");
    const sentAt = now();
    const answer = await request({
      subtype: "mcp_message",
      server_name: server,
      message: { jsonrpc: "2.0", id: nextRequest + 1000, method: "tools/call", params: { name, arguments: verdict.updatedInput ?? step.input ?? {} } },
    });
    const result = answer?.response?.mcp_response?.result ?? answer?.response?.mcp_response;
    log("tool_result", { tool: step.tool, result, error: answer?.error, askedAt, sentAt, answeredAt: now() });
    lastToolText = (result?.content ?? []).map((c) => c.text ?? "").join("") || answer?.error || "";
    toolResultMessage(toolUseId, lastToolText, Boolean(result?.isError));
  } else {
    lastToolText = `fake output of ${step.tool}`;
    toolResultMessage(toolUseId, lastToolText, false);
  }
}

function result(text, extra = {}) {
  out({
    type: "result",
    subtype: "success",
    is_error: false,
    duration_ms: 1,
    duration_api_ms: 1,
    num_turns: 1,
    result: text,
    session_id: sessionId,
    total_cost_usd: 0,
    usage: { input_tokens: 1, output_tokens: 1 },
    uuid: randomUUID(),
    ...extra,
  });
}

async function playTurn(text) {
  if (!initSent) {
    initSent = true;
    out({
      type: "system",
      subtype: "init",
      session_id: sessionId,
      cwd: process.cwd(),
      tools: [],
      mcp_servers: [],
      model: flag("model") ?? "fake",
      permissionMode: flag("permission-mode") ?? "default",
      uuid: randomUUID(),
    });
  }
  if (resumeMissing) {
    result(undefined, { subtype: "error_during_execution", is_error: true, errors: [`No conversation found with session ID: ${resumeId}`] });
    return;
  }
  if (plainQuery) {
    streamText(script.title ?? "Untitled");
    result(script.title ?? "Untitled");
    return;
  }
  const turn = pickTurn(text);
  let said = "";
  interruptRequested = false;
  for (const step of turn.steps ?? []) {
    if (interruptRequested) break;
    if (step.delayMs) await sleep(step.delayMs);
    if (step.text !== undefined) {
      const t = step.text.replaceAll("{{tool}}", lastToolText);
      streamText(t);
      said += t;
    } else if (step.tool) await useTool(step);
    else if (step.hang) await new Promise((r) => (interrupted = r));
    else if (step.error) {
      assistant([{ type: "text", text: step.error }], { error: step.errorKind ?? "authentication_failed" });
      result(step.error, { is_error: true });
      return;
    } else if (step.exit !== undefined) process.exit(step.exit);
  }
  if (interruptRequested) {
    out({
      type: "user",
      message: { role: "user", content: [{ type: "text", text: "[Request interrupted by user]" }] },
      parent_tool_use_id: null,
      uuid: randomUUID(),
      session_id: sessionId,
    });
    result("", { subtype: "error_during_execution", is_error: true });
    return;
  }
  result(said);
}

const rl = createInterface({ input: process.stdin });
rl.on("line", (line) => {
  if (!line.trim()) return;
  const msg = JSON.parse(line);
  log("in", { msg });
  if (msg.type === "control_response") {
    const id = msg.response?.request_id;
    waiting.get(id)?.(msg.response);
    waiting.delete(id);
  } else if (msg.type === "control_request") {
    const req = msg.request ?? {};
    if (req.subtype === "initialize") plainQuery = !(req.sdkMcpServers?.length > 0);
    if (req.subtype === "interrupt") {
      interruptRequested = true;
      interrupted?.();
      interrupted = null;
    }
    out({ type: "control_response", response: { subtype: "success", request_id: msg.request_id, response: {} } });
  } else if (msg.type === "user") {
    const content = msg.message?.content;
    const text =
      typeof content === "string"
        ? content
        : (content ?? [])
            .filter((b) => b.type === "text")
            .map((b) => b.text)
            .join("\n");
    busy = busy.then(() => playTurn(text));
  }
});
rl.on("close", () => {
  log("stdin_closed", {});
  busy.then(() => process.exit(0));
});
