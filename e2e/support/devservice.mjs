// Starts the stand-in cloud service (devservice/) on a loopback port (a free one unless given).
import { spawn } from "node:child_process";
import { join } from "node:path";
import { repoRoot } from "../lib/app.mjs";

export async function startDevService({ port = 0, timeoutMs = 30000 } = {}) {
  const dir = join(repoRoot, "devservice");
  const child = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--port", String(port)], {
    cwd: dir,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let err = "";
  child.stderr.on("data", (d) => (err += d));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`devservice did not start: ${err}`)), timeoutMs);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /devservice listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`devservice exited with ${code}${port ? ` (is port ${port} taken?)` : ""}: ${err}`));
    });
  });
  return {
    url,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
    },
  };
}
