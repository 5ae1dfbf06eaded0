// A throwaway PostgreSQL cluster from Debian's packages, for tests and benchmarks: made
// in a scratch folder, listening on a free loopback port (and a socket in that folder),
// gone with stop(). Plain JavaScript so every harness can import it as it is.
import { execFileSync, spawn } from "node:child_process";
import { chownSync, existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { freePort, waitUntilReady } from "./childServer.mjs";

/** The newest installed server's bin folder, or null when PostgreSQL is not installed. */
export function postgresBinDir() {
  const root = "/usr/lib/postgresql";
  if (!existsSync(root)) return null;
  const versions = readdirSync(root)
    .filter((v) => existsSync(join(root, v, "bin", "initdb")))
    .sort((a, b) => Number(b) - Number(a));
  return versions.length ? join(root, versions[0], "bin") : null;
}

// initdb and postgres refuse to run as root; as root the cluster belongs to the
// "postgres" account the Debian package creates.
function asServerUser() {
  if (process.getuid?.() !== 0) return null;
  const line = execFileSync("id", ["-u", "postgres"], { encoding: "utf8" }).trim();
  const gid = Number(execFileSync("id", ["-g", "postgres"], { encoding: "utf8" }).trim());
  return { uid: Number(line), gid };
}

/**
 * @param {{ timeoutMs?: number }} [options]
 * @returns {Promise<{ url: string, port: number, dir: string, bin: string, stop(): Promise<void> }>}
 */
export async function startPostgres({ timeoutMs = 30000 } = {}) {
  const bin = postgresBinDir();
  if (!bin) throw new Error('PostgreSQL is not installed: run scripts/setup.sh (Debian package "postgresql")');
  const dir = mkdtempSync(join(tmpdir(), "tessel-pg-"));
  const data = join(dir, "data");
  const user = asServerUser();
  if (user) chownSync(dir, user.uid, user.gid);
  const run = (cmd, args) =>
    execFileSync(join(bin, cmd), args, {
      stdio: "pipe",
      env: { ...process.env, PGPASSWORD: "tessel" },
      ...(user ? { uid: user.uid, gid: user.gid } : {}),
    });
  const pwfile = join(dir, "pw");
  writeFileSync(pwfile, "tessel\n", { mode: 0o600 });
  if (user) chownSync(pwfile, user.uid, user.gid);
  run("initdb", ["-D", data, "-U", "tessel", "--pwfile", pwfile, "-A", "scram-sha-256", "-E", "UTF8", "--no-sync"]);
  const port = await freePort();
  const child = spawn(join(bin, "postgres"), ["-D", data, "-p", String(port), "-h", "127.0.0.1", "-k", dir, "-c", "fsync=off", "-c", "max_connections=300"], {
    stdio: ["ignore", "pipe", "pipe"],
    ...(user ? { uid: user.uid, gid: user.gid } : {}),
  });
  const server = await waitUntilReady(child, { name: "PostgreSQL", ready: /ready to accept connections/, timeoutMs });
  run("createdb", ["-h", dir, "-p", String(port), "-U", "tessel", "tessel"]);

  return {
    url: `postgres://tessel:tessel@127.0.0.1:${port}/tessel`,
    port,
    dir,
    bin,
    /** Fast shutdown, then the scratch folder goes. */
    async stop() {
      await server.stop("SIGINT", 5000);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
