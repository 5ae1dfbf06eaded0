// What the throwaway database servers for tests share: a free loopback port, waiting
// for the server's ready line in its log, and a shutdown that waits until it is gone.
import { createServer } from "node:net";

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/**
 * Follows a spawned server's output until `ready` matches it.
 * @param {import("node:child_process").ChildProcess} child
 * @param {{ name: string, ready: RegExp, timeoutMs: number }} options
 * @returns {Promise<{ stop(signal: NodeJS.Signals, graceMs: number): Promise<void> }>}
 */
export async function waitUntilReady(child, { name, ready, timeoutMs }) {
  let log = "";
  child.stdout?.on("data", (d) => (log += d));
  child.stderr?.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  const deadline = Date.now() + timeoutMs;
  while (!ready.test(log)) {
    if (ended()) throw new Error(`${name} ended while starting: ${log}`);
    if (Date.now() > deadline) {
      child.kill("SIGKILL");
      throw new Error(`${name} did not start in ${timeoutMs} ms: ${log}`);
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  return {
    async stop(signal, graceMs) {
      if (ended()) return;
      child.kill(signal);
      const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
      await exited;
      clearTimeout(timer);
    },
  };
}
