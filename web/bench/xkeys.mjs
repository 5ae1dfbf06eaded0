// The long-document benchmark's link to the X server: builds the small C probe
// (xkeys.c) on first use, presses real keys through it and reads back the times
// the app window's pixels changed; and reads the web process's memory.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

/** Compiles the probe into `outDir` unless a build newer than its source is there; returns its path. */
export function buildProbe(outDir) {
  const src = join(here, "xkeys.c");
  const bin = join(outDir, "xkeys");
  if (existsSync(bin) && statSync(bin).mtimeMs > statSync(src).mtimeMs) return bin;
  mkdirSync(outDir, { recursive: true });
  try {
    execFileSync("cc", ["-O2", "-Wall", "-o", bin, src, "-lX11", "-lXtst", "-lXdamage"], { stdio: ["ignore", "inherit", "inherit"] });
  } catch {
    throw new Error("building the key probe failed: it needs libxtst-dev and libxdamage-dev (scripts/deps-apt.txt)");
  }
  return bin;
}

/** A running probe on `window` of `display`: press a key or mark a start, then read the damage since. */
export function startProbe(bin, window, display) {
  const child = spawn(bin, [window], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "pipe", "inherit"] });
  let buf = "";
  const waiting = [];
  child.stdout.on("data", (d) => {
    buf += d;
    for (let k; (k = buf.indexOf("\n")) >= 0;) {
      const line = buf.slice(0, k);
      buf = buf.slice(k + 1);
      waiting.shift()?.(line);
    }
  });
  const send = (line) => child.stdin.write(line + "\n");
  return {
    press: (ch) => send(`press ${ch === " " ? "space" : ch}`),
    mark: () => send("mark"),
    /** {start, damage: [epoch ms]} since the last press or mark. */
    async report() {
      const line = await new Promise((r) => {
        waiting.push(r);
        send("report");
      });
      if (line.startsWith("error")) throw new Error(`key probe: ${line}`);
      const [start, ...damage] = line.split(" ").map(Number);
      return { start, damage };
    },
    stop: () => child.stdin.end(),
  };
}

/**
 * The time the change stamped in the page reached the window: the first damage
 * after the page's frame began (its pixels cannot be drawn before), as epoch ms;
 * null when no damage followed.
 */
export function screenTime(stamp, damage) {
  const frame = stamp.origin + stamp.raf - 1;
  return damage.find((t) => t >= frame) ?? null;
}

/** RSS and PSS (KiB) of the largest WebKit web process among `appPid`'s descendants. */
export function webProcessMemory(appPid) {
  const parent = new Map();
  const names = new Map();
  for (const pid of readdirSync("/proc").filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      names.set(Number(pid), /\(([^)]*)\)/.exec(stat)?.[1] ?? "");
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {}
  }
  const descends = (pid) => {
    for (let p = pid, n = 0; p > 1 && n < 10; p = parent.get(p) ?? 0, n++) if (p === appPid) return true;
    return false;
  };
  let best = { rss: 0, pss: 0 };
  for (const [pid, comm] of names) {
    if (!comm.startsWith("WebKitWebProc") || !descends(pid)) continue;
    try {
      const roll = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const rss = Number(/^Rss:\s+(\d+)/m.exec(roll)?.[1] ?? 0);
      const pss = Number(/^Pss:\s+(\d+)/m.exec(roll)?.[1] ?? 0);
      if (rss > best.rss) best = { rss, pss };
    } catch {}
  }
  return best;
}
