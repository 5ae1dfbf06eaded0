// A real Secret Service for a test: a private session bus (dbus-run-session) with gnome-keyring-daemon
// holding an unlocked login keyring in the test's own home. Nothing of the machine's keyring is touched.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";

export function secretServiceUnavailable() {
  for (const tool of ["dbus-run-session", "gnome-keyring-daemon", "secret-tool"]) {
    if (spawnSync("sh", ["-c", `command -v ${tool}`]).status !== 0) return `${tool} is not installed (scripts/deps-apt.txt)`;
  }
  return false;
}

/**
 * Starts the bus and the keyring; resolves with the bus address and helpers to look into the keyring. With
 * `keyring: false` the bus has no Secret Service at all, as on a desktop without one.
 */
export async function startSecretService(home, { keyring = true } = {}) {
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local/share"), XDG_RUNTIME_DIR: join(home, "run") };
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const start = keyring ? "printf 'test-keyring-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null" : "true";
  const script = `${start}
echo "BUS=$DBUS_SESSION_BUS_ADDRESS"
exec sleep 100000`;
  const child = spawn("dbus-run-session", ["--", "sh", "-c", script], { env, stdio: ["ignore", "pipe", "ignore"], detached: true });
  const address = await new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error("the session bus did not start")), 15_000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = /BUS=(\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  const busEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  return {
    address,
    lookup(account) {
      const r = spawnSync("secret-tool", ["lookup", "account", account], { env: busEnv, encoding: "utf8" });
      return r.status === 0 ? r.stdout : null;
    },
    stop() {
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}
