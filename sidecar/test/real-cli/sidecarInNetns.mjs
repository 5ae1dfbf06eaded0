// Runs inside a private network namespace (see realCli.test.ts): brings up loopback, starts the offline
// Messages API, and runs the sidecar bundle on our own stdin/stdout with the real Claude Code CLI.
import { spawn, spawnSync } from "node:child_process";
import { startFakeMessagesApi } from "./fakeMessagesApi.mjs";

const up = spawnSync("ip", ["link", "set", "lo", "up"], { stdio: "inherit" });
if (up.status !== 0) process.exit(90);
const [bundle] = process.argv.slice(2);
const api = await startFakeMessagesApi(process.env.FAKE_API_LOG);
const env = { ...process.env };
if (env.FAKE_API_KEY) {
  env.ANTHROPIC_BASE_URL = `http://127.0.0.1:${api.port}`;
  env.ANTHROPIC_API_KEY = env.FAKE_API_KEY;
}
const child = spawn(process.execPath, [bundle], { stdio: "inherit", env });
child.on("exit", (code) => {
  api.close();
  process.exit(code ?? 1);
});
