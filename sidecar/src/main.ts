import { format } from "node:util";
import { configFromEnv } from "./config";
import { log } from "./log";
import { RpcServer } from "./rpc/server";
import { LineWriter, readLines } from "./rpc/wire";
import { SessionManager } from "./agent/sessions";
import { ToolBridge } from "./agent/tool-bridge";

// Standard output carries only protocol lines: anything a library prints goes to the diagnostics instead.
for (const name of ["log", "info", "debug"] as const) console[name] = (...args: unknown[]) => log(format(...args));

const config = configFromEnv();
const writer = new LineWriter(process.stdout);
const bridge = new ToolBridge((params) => writer.notify("tool_request", params));
const sessions = new SessionManager(config, writer, bridge);
const server = new RpcServer(writer, {
  init_session: (p, r) => sessions.initSession(p, r),
  send_message: (p, r) => sessions.sendMessage(p, r),
  update_document: (p, r) => sessions.updateDocument(p, r),
  tool_result: (p, r) => sessions.toolResult(p, r),
  cancel_request: (p, r) => sessions.cancelRequest(p, r),
  stop_session: (p, r) => sessions.stopSession(p, r),
});

// The shell going away closes our stdout; there is nobody left to answer.
process.stdout.on("error", (err) => {
  log(`stdout closed (${err.message}); exiting`);
  process.exit(0);
});
process.on("unhandledRejection", (err) => log(`unhandled rejection: ${err instanceof Error ? err.stack : String(err)}`));

log(`started (pid ${process.pid}, node ${process.version}, Claude Code: ${config.cliPath ?? "CLAUDE_CLI_PATH not set"})`);
await readLines(process.stdin, (line) => server.handleLine(line));
log("end of input; closing sessions");
const grace = new Promise((resolve) => setTimeout(resolve, 3000).unref());
await Promise.race([sessions.closeAll(), grace]);
await writer.flush();
process.exit(0);
