// A throwaway Redis server from Debian's package, for tests and benchmarks: no
// persistence, a free loopback port, a scratch folder, gone with stop().
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, waitUntilReady } from "./childServer.mjs";

export const REDIS_SERVER = "/usr/bin/redis-server";

export function redisInstalled() {
  return existsSync(REDIS_SERVER);
}

/** @returns {Promise<{ url: string, port: number, stop(): Promise<void> }>} */
export async function startRedis({ timeoutMs = 15000 } = {}) {
  if (!redisInstalled()) throw new Error('Redis is not installed: run scripts/setup.sh (Debian package "redis-server")');
  const dir = mkdtempSync(join(tmpdir(), "tessel-redis-"));
  const port = await freePort();
  const child = spawn(
    REDIS_SERVER,
    ["--port", String(port), "--bind", "127.0.0.1", "--dir", dir, "--save", "", "--appendonly", "no", "--protected-mode", "yes"],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  const server = await waitUntilReady(child, { name: "Redis", ready: /Ready to accept connections/i, timeoutMs });
  return {
    url: `redis://127.0.0.1:${port}`,
    port,
    async stop() {
      await server.stop("SIGTERM", 3000);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
