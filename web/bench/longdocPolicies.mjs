// The web view's hardware acceleration chosen by measurement: the long-document
// benchmark's quick rows (bare textarea, middle of 10,000 blocks, open, memory)
// once per policy, one after the other in one run, so the tables sit side by side.
//   cd web && npm run bench:longdoc:policies -- [--app <binary>] [--keys 120] [--policies never,always,app]
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const { values } = parseArgs({
  options: { app: { type: "string" }, keys: { type: "string", default: "120" }, policies: { type: "string", default: "never,always,app" } },
});
const script = join(dirname(fileURLToPath(import.meta.url)), "longdocWebkit.mjs");
for (const policy of values.policies.split(",")) {
  const args = [script, "--only", "quick", "--policy", policy, "--keys", values.keys, ...(values.app ? ["--app", values.app] : [])];
  const run = spawnSync(process.execPath, args, { stdio: "inherit" });
  if (run.status !== 0) process.exit(run.status ?? 1);
}
