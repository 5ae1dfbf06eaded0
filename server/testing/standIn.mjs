// Starts the stand-in service as a child process on a loopback port (a free one unless
// given), for every harness outside this folder: the interface's tests and benchmarks
// and the end-to-end tests. Plain JavaScript so each of them can import it as it is.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const DEVSERVICE_DIR = resolve(dirname(fileURLToPath(import.meta.url)), "..");

/**
 * `devRoutes` serves the "/dev/..." helpers (`signIn` below, "/dev/logs", agent edits):
 * only harnesses that use them ask for them.
 * `database` is a storage address ("postgres://...", "sqlite:/path"); it reaches the
 * child through its environment, never its command line. Neither it nor `dbPath`:
 * SQLite in memory. `fanoutUrl` joins other instances sharing the storage
 * ("redis://..." or "postgres://..."), by the environment as well.
 * @param {{ port?: number, dbPath?: string, database?: string, timeoutMs?: number, devRoutes?: boolean, fanoutUrl?: string }} [options]
 */
export async function startStandIn({ port = 0, dbPath, database, timeoutMs = 30000, devRoutes = false, fanoutUrl } = {}) {
  if (!existsSync(resolve(DEVSERVICE_DIR, "node_modules"))) {
    throw new Error(`The stand-in service is not installed: run "npm install" in ${DEVSERVICE_DIR}`);
  }
  const args = ["--import", "tsx", "src/main.ts", "--port", String(port), ...(dbPath ? ["--db", dbPath] : [])];
  if (devRoutes) args.push("--dev-routes");
  const env = { ...process.env };
  delete env.TESSEL_DATABASE_URL;
  delete env.TESSEL_FANOUT_URL;
  if (database && !dbPath) env.TESSEL_DATABASE_URL = database;
  if (fanoutUrl) env.TESSEL_FANOUT_URL = fanoutUrl;
  const child = spawn(process.execPath, args, { cwd: DEVSERVICE_DIR, env, stdio: ["ignore", "pipe", "pipe"] });
  // Made at once, so waiting works however and whenever the child ends: by a signal
  // its exit code stays null, and an "exit" already emitted would never come again.
  const exited = new Promise((resolveExit) => child.once("exit", (code, signal) => resolveExit({ code, signal })));
  const ended = () => child.exitCode !== null || child.signalCode !== null;
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));

  const url = await new Promise((resolveUrl, reject) => {
    let out = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`stand-in did not start in ${timeoutMs} ms: ${stderr}`));
    }, timeoutMs);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /server listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveUrl(m[1]);
      }
    });
    void exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`stand-in ended (${signal ?? `exit code ${code}`})${port ? ` (is port ${port} taken?)` : ""}: ${stderr}`));
    });
  });

  return {
    url,
    port: Number(new URL(url).port),
    child,
    /** Ends the service (SIGTERM, then SIGKILL after 3 s) and waits until it is gone. */
    async stop() {
      if (!ended()) {
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 3000);
        await exited;
        clearTimeout(timer);
      }
      await exited;
    },
    /** Kills the process at once, as a crash would. */
    async crash() {
      if (!ended()) child.kill("SIGKILL");
      await exited;
    },
    /** A session for `user` without the login page. */
    async signIn(user) {
      if (!devRoutes) throw new Error("signIn needs the stand-in started with { devRoutes: true }");
      const res = await fetch(`${url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) });
      if (res.status !== 200) throw new Error(`dev sign-in answered ${res.status}`);
      return /** @type {{ token: string, publicID: string, email: string }} */ (await res.json());
    },
  };
}
