import { format } from "node:util";
import { CONNECTION_ENV, configFromEnv } from "./config";
import { log } from "./log";
import { RpcServer } from "./rpc/server";
import { LineWriter, readLines } from "./rpc/wire";
import { SessionManager } from "./agent/sessions";
import { ToolBridge } from "./agent/toolBridge";
import { Connection } from "./agent/connection";
import { checkApiKey } from "./agent/keyCheck";

// Standard output carries only protocol lines: anything a library prints goes to the diagnostics instead.
for (const name of ["log", "info", "debug"] as const) console[name] = (...args: unknown[]) => log(format(...args));

const config = configFromEnv();
// The connection reaches each agent process through the environment it is given (agentEnv), never by inheritance.
for (const name of CONNECTION_ENV) delete process.env[name];

// Checking a key the user typed, before the shell keeps it: the key arrives in our environment, the verdict
// leaves as one JSON line, and nothing else runs.
if (process.argv.includes("--check-key")) {
  const verdict = config.storedApiKey ? await checkApiKey(config.storedApiKey, config.baseUrl) : { ok: false, reason: "refused", message: "Enter an API key." };
  process.stdout.write(JSON.stringify(verdict) + "\n", () => process.exit(0));
  await new Promise(() => {});
}

const connection = new Connection(config);
const writer = new LineWriter(process.stdout);
const bridge = new ToolBridge((params) => writer.notify("tool_request", params));
const sessions = new SessionManager(config, writer, bridge, connection);
const server = new RpcServer(writer, {
  init_session: (p, r) => sessions.initSession(p, r),
  send_message: (p, r) => sessions.sendMessage(p, r),
  update_document: (p, r) => sessions.updateDocument(p, r),
  tool_result: (p, r) => sessions.toolResult(p, r),
  cancel_request: (p, r) => sessions.cancelRequest(p, r),
  stop_session: (p, r) => sessions.stopSession(p, r),
  prepare_session: (p, r) => sessions.prepareSession(p, r),
  get_agent_status: async (_p, r) => r.ok(await connection.status()),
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
