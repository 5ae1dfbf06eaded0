// Starts the real stand-in service (devservice/) as a child process on a free
// loopback port, for tests and benchmarks that need a real service.
import { type ChildProcess, spawn } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { cloudDocumentApi } from "./cloudApi";
import type { DocumentSyncApi } from "../api";

const DEVSERVICE = resolve(dirname(fileURLToPath(import.meta.url)), "../../../../devservice");

export interface StandIn {
  url: string;
  stop(): Promise<void>;
  /** Kills the process at once, as a crash would. */
  crash(): Promise<void>;
  signIn(user: string): Promise<{ token: string; publicID: string }>;
  /** The content-state client of the interface, bound to this service and token. */
  api(token: string): DocumentSyncApi;
  socketBase(): string;
}

export async function startStandIn(options: { port?: number; dbPath?: string } = {}): Promise<StandIn> {
  const args = ["--port", String(options.port ?? 0), ...(options.dbPath ? ["--db", options.dbPath] : [])];
  const child: ChildProcess = spawn(
    process.execPath,
    ["--import", "tsx", "src/main.ts", ...args],
    { cwd: DEVSERVICE, stdio: ["ignore", "pipe", "pipe"] },
  );
  let stderr = "";
  child.stderr!.on("data", (d) => (stderr += d));
  const url = await new Promise<string>((resolvePromise, reject) => {
    const timer = setTimeout(() => reject(new Error(`stand-in did not start: ${stderr}`)), 20000);
    let out = "";
    child.stdout!.on("data", (d) => {
      out += d;
      const m = /devservice listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolvePromise(m[1]);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`stand-in exited with ${code}: ${stderr}`));
    });
  });
  return {
    url,
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
      await exited;
      clearTimeout(timer);
    },
    async crash() {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGKILL");
      await exited;
    },
    async signIn(user) {
      const res = await fetch(`${url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) });
      if (res.status !== 200) throw new Error(`sign-in answered ${res.status}`);
      return (await res.json()) as { token: string; publicID: string };
    },
    api(token) {
      return cloudDocumentApi(url, token);
    },
    socketBase: () => url,
  };
}
