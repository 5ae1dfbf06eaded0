// Starts the local stand-in service (devservice/) on a free loopback port for a test file.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";

export interface StandIn {
  url: string;
  stop(): Promise<void>;
  signIn(user: string): Promise<{ token: string; publicID: string; email: string }>;
}

const DEVSERVICE = resolve(__dirname, "../../../../devservice");

export async function startStandIn(timeoutMs = 20_000): Promise<StandIn> {
  if (!existsSync(resolve(DEVSERVICE, "node_modules"))) {
    throw new Error(`The stand-in service is not installed: run "npm install" in ${DEVSERVICE}`);
  }
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", "src/main.ts", "--port", "0"], {
    cwd: DEVSERVICE,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr!.on("data", (d) => (stderr += String(d)));
  const url = await new Promise<string>((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error(`stand-in did not start in ${timeoutMs} ms: ${stderr}`)), timeoutMs);
    let out = "";
    child.stdout!.on("data", (d) => {
      out += String(d);
      const m = /devservice listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveUrl(m[1]);
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`stand-in exited with ${code}: ${stderr}`));
    });
  });
  return {
    url,
    async stop() {
      if (child.exitCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await exited;
    },
    async signIn(user) {
      const res = await fetch(`${url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) });
      if (!res.ok) throw new Error(`dev sign-in answered ${res.status}`);
      return (await res.json()) as { token: string; publicID: string; email: string };
    },
  };
}
