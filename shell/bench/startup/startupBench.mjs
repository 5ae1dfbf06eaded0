// Start-up and memory benchmark, run side by side in one go:
//   (a) process start -> DOMContentLoaded of index.html, the app vs. a minimal
//       GTK + WebKitGTK program that reads the same built files from disk;
//   (d) summed PSS of the app's process tree 3 s after load, hardware acceleration off;
//   (c) binary size.
// usage: node shell/bench/startup/startupBench.mjs [runs=10]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "../../..");
const build = process.env.TESSEL_BUILD_DIR ?? join(root, "build");
const app = join(build, "shell/app/tessel-docs");
const baseline = join(build, "shell/bench/baseline_webview");
const dist = join(root, "web/dist");
const runs = Number(process.argv[2] ?? 10);

async function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  const x = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  process.on("exit", () => x.kill());
  return new Promise((res) => x.stdout.once("data", (d) => res(`:${String(d).trim()}`)));
}

function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) out.push(...(children.get(out[i]) ?? []));
  return out;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const m = readFileSync(`/proc/${p}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
      if (m) total += Number(m[1]);
    } catch {}
  }
  return total;
}

async function once(cmd, args, env, { holdMs = 0 } = {}) {
  const home = mkdtempSync(join(tmpdir(), "tessel-bench-"));
  const start = process.hrtime.bigint(); // CLOCK_MONOTONIC, as g_get_monotonic_time
  const child = spawn(cmd, args, {
    env: { ...process.env, ...env, HOME: home, TESSEL_REPORT_DOM_READY: "1" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const readyUs = await new Promise((res, rej) => {
    let buf = "";
    const timer = setTimeout(() => rej(new Error(`${cmd}: no DOMContentLoaded in 30 s`)), 30000);
    child.stdout.on("data", (d) => {
      buf += d;
      const m = buf.match(/dom-content-loaded (\d+)/);
      if (m) {
        clearTimeout(timer);
        res(BigInt(m[1]));
      }
    });
    child.once("exit", () => rej(new Error(`${cmd} exited early`)));
  });
  let pss = null;
  if (holdMs) {
    await new Promise((r) => setTimeout(r, holdMs));
    pss = pssKiB(child.pid);
  }
  child.removeAllListeners("exit");
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await exited;
  rmSync(home, { recursive: true, force: true });
  return { ms: Number(readyUs * 1000n - start) / 1e6, pss };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const env = { DISPLAY: await display(), WEBKIT_DISABLE_COMPOSITING_MODE: "1", GSK_RENDERER: "cairo" };
const appTimes = [];
const baseTimes = [];
for (let i = 0; i < runs; i++) {
  // Interleaved so that machine load affects both alike.
  appTimes.push((await once(app, [], env)).ms);
  baseTimes.push((await once(baseline, [dist], env)).ms);
}
const mem = await once(app, [], { ...env, TESSEL_HARDWARE_ACCELERATION: "never" }, { holdMs: 3000 });

const a = median(appTimes);
const b = median(baseTimes);
console.log(`start-up to DOMContentLoaded, median of ${runs}: app ${a.toFixed(1)} ms, baseline ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(3)}`);
console.log(`  app runs: ${appTimes.map((x) => x.toFixed(0)).join(" ")}`);
console.log(`  baseline runs: ${baseTimes.map((x) => x.toFixed(0)).join(" ")}`);
console.log(`memory: summed PSS of the app's process tree 3 s after load: ${(mem.pss / 1024).toFixed(1)} MiB`);
console.log(`binary size: ${(statSync(app).size / (1 << 20)).toFixed(2)} MiB (${app})`);
