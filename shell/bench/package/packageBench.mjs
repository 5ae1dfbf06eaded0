// Package benchmark, side by side in one run:
//   the .deb's size, its declared installed size and the unpacked files' size;
//   start-up to DOMContentLoaded of index.html, the installed app (the package unpacked
//   under a scratch root) vs. the build-folder app, interleaved so load hits both alike.
// usage: node shell/bench/package/packageBench.mjs [runs=10]   (after ./scripts/package.sh)
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const root = resolve(import.meta.dirname, "../../..");
const build = process.env.TESSEL_BUILD_DIR ?? join(root, "build");
const runs = Number(process.argv[2] ?? 10);
const debName = readdirSync(build).find((f) => /^tessel-docs_.*\.deb$/.test(f));
if (!debName) throw new Error(`no package in ${build}: run ./scripts/package.sh first`);
const deb = join(build, debName);

const scratch = mkdtempSync(join(tmpdir(), "tessel-package-bench-"));
process.on("exit", () => rmSync(scratch, { recursive: true, force: true }));
execFileSync("dpkg-deb", ["-x", deb, scratch]);
const installed = join(scratch, "usr/bin/tessel-docs");
const buildApp = join(build, "shell/app/tessel-docs");

function treeBytes(dir) {
  let total = 0;
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) total += treeBytes(p);
    else if (e.isFile()) total += statSync(p).size;
  }
  return total;
}

async function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  const x = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  process.on("exit", () => x.kill());
  return new Promise((res) => x.stdout.once("data", (d) => res(`:${String(d).trim()}`)));
}

// Removed at the end: WebKit's helper processes may still write there a moment after
// the app has exited.
const homes = [];
process.on("exit", () => {
  for (const h of homes) {
    try {
      rmSync(h, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
    } catch {}
  }
});

async function startupMs(cmd, env) {
  const home = mkdtempSync(join(tmpdir(), "tessel-bench-"));
  const start = process.hrtime.bigint(); // CLOCK_MONOTONIC, as g_get_monotonic_time
  const child = spawn(cmd, [], {
    env: { ...process.env, ...env, HOME: home, TESSEL_REPORT_DOM_READY: "1" },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const readyUs = await new Promise((res, rej) => {
    let buf = "";
    const timer = setTimeout(() => rej(new Error(`${cmd}: no DOMContentLoaded in 30 s`)), 30000);
    child.stdout.on("data", (d) => {
      const m = (buf += d).match(/dom-content-loaded (\d+)/);
      if (m) {
        clearTimeout(timer);
        res(BigInt(m[1]));
      }
    });
    child.once("exit", () => rej(new Error(`${cmd} exited early`)));
  });
  child.removeAllListeners("exit");
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await exited;
  homes.push(home);
  return Number(readyUs * 1000n - start) / 1e6;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (bytes) => `${(bytes / (1 << 20)).toFixed(1)} MiB`;

const env = { DISPLAY: await display(), WEBKIT_DISABLE_COMPOSITING_MODE: "1", GSK_RENDERER: "cairo", TESSEL_RESOURCES_DIR: "" };
const inst = [];
const bld = [];
for (let i = 0; i < runs; i++) {
  inst.push(await startupMs(installed, env));
  bld.push(await startupMs(buildApp, env));
}

const declaredKiB = Number(execFileSync("dpkg-deb", ["-f", deb, "Installed-Size"], { encoding: "utf8" }).trim());
const binary = statSync(installed).size;
const resources = treeBytes(join(scratch, "usr/lib/tessel-docs/resources"));
console.log(`package ${debName}: ${mib(statSync(deb).size)}`);
console.log(`installed size: declared ${mib(declaredKiB * 1024)}, unpacked files ${mib(treeBytes(scratch))}` +
  ` (binary ${mib(binary)} stripped vs ${mib(statSync(buildApp).size)} in the build folder; resources ${mib(resources)})`);
const a = median(inst);
const b = median(bld);
console.log(`start-up to DOMContentLoaded, median of ${runs}: installed ${a.toFixed(1)} ms, build folder ${b.toFixed(1)} ms, ratio ${(a / b).toFixed(3)}`);
console.log(`  installed runs: ${inst.map((x) => x.toFixed(0)).join(" ")}`);
console.log(`  build-folder runs: ${bld.map((x) => x.toFixed(0)).join(" ")}`);
