// Benchmarks of the documents interface in the real web view (run by hand, after
// ./scripts/build.sh):   node web/bench/documentsInterface.bench.mjs
//
//  - dashboard list first paint (navigating home from a document) with 1,000 and
//    10,000 local documents, and scrolling frame times of the list;
//  - switching tabs between two open 10,000-block documents, to first paint;
//  - exporting a 10,000-block document with 20 images as a zip archive.
// Goals: first paint <= 300 ms at 10,000; scroll frames p95 <= 16 ms; tab switch
// <= 150 ms; export <= 2 s.
import { launchApp, waitFor } from "../../e2e/lib/app.mjs";
import { bundleHarness } from "./webviewHarness.mjs";

const harness = () => bundleHarness("web/bench/harness.ts", { __API_URL__: '"http://127.0.0.1:8787"' });

const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// In the page: go to a path through the router and time until `selector` is on
// screen and one frame has been painted after it.
const NAVIGATE_AND_PAINT = `
const [path, selector, done] = arguments;
const started = performance.now();
history.pushState(null, "", path);
dispatchEvent(new PopStateEvent("popstate"));
const poll = () => {
  if (document.querySelector(selector)) requestAnimationFrame(() => done(performance.now() - started));
  else requestAnimationFrame(poll);
};
poll();`;

const SCROLL_FRAMES = `
const [frames, done] = arguments;
const box = document.querySelector(".virtual-list");
const deltas = [];
let last = performance.now();
let n = 0;
const step = (t) => {
  deltas.push(t - last);
  last = t;
  box.scrollTop += 120;
  if (++n < frames) requestAnimationFrame(step);
  else done(deltas.slice(2));
};
requestAnimationFrame((t) => { last = t; requestAnimationFrame(step); });`;

const app = await launchApp();
const { driver } = app;
const js = (code, ...args) => driver.executeScript(code, ...args);
const jsAsync = (code, ...args) => driver.executeAsyncScript(code, ...args);
await driver.manage().setTimeouts({ script: 600000 });
const results = [];

try {
  await driver.get("app://localhost/index.html");
  await waitFor(() => js("return !!document.querySelector('.dashboard')"), { message: "dashboard", timeout: 30000 });
  await js(await harness());

  // What a frame costs in this web view with nothing to do: the floor under every figure.
  const idle = await jsAsync(
    `const [n, done] = arguments; const d = []; let last = performance.now(); let i = 0;
    const step = (t) => { d.push(t - last); last = t; if (++i < n) requestAnimationFrame(step); else done(d.slice(2)); };
    requestAnimationFrame((t) => { last = t; requestAnimationFrame(step); });`,
    120,
  );
  results.push(["idle frame time p95 (baseline of this machine)", `${p95(idle).toFixed(1)} ms`, "", `median ${median(idle).toFixed(1)} ms`]);

  let seeded = 0;
  for (const count of [1000, 10000]) {
    await jsAsync("const [n, from, done] = arguments; window.__bench.seedList(n - from).then(() => done(), (e) => done(String(e)));", count, seeded);
    seeded = count;
    const paints = [];
    for (let i = 0; i < 5; i++) {
      await jsAsync(NAVIGATE_AND_PAINT, "/doc/none", ".doc-header");
      paints.push(await jsAsync(NAVIGATE_AND_PAINT, "/", "ul[aria-label='Your documents'] li"));
    }
    // A cold start: the page loaded afresh (scripts, session check, list from the store).
    await driver.get("app://localhost/index.html");
    const cold = await waitFor(() => js("return document.querySelector(\"ul[aria-label='Your documents'] li\") ? performance.now() : 0"), {
      message: "the list after a reload",
      timeout: 60000,
      interval: 10,
    });
    results.push([
      `list first paint after a page load, ${count} documents`,
      `${cold.toFixed(0)} ms`,
      "<= 300 ms",
      "from navigation start, including the session check",
    ]);
    await js(await harness());
    const rows = await js("return document.querySelectorAll('ul[aria-label=\"Your documents\"] li').length");
    results.push([
      `list first paint returning home, ${count} documents (median of 5)`,
      `${median(paints).toFixed(0)} ms`,
      "<= 300 ms",
      `${rows} rows in the DOM`,
    ]);
    const deltas = await jsAsync(SCROLL_FRAMES, 240);
    results.push([`list scroll frame time p95, ${count} documents`, `${p95(deltas).toFixed(1)} ms`, "<= 16 ms", `max ${Math.max(...deltas).toFixed(1)} ms`]);
  }

  for (const id of ["benchbig0001", "benchbig0002"]) {
    await jsAsync("const [id, done] = arguments; window.__bench.seedBigDocument(id, 10000).then(() => done(), (e) => done(String(e)));", id);
  }
  // Waits for the target's own content, never the page left behind.
  const shown = (id) => `.doc-page[data-document-id="${id}"] .ProseMirror`;
  await jsAsync(NAVIGATE_AND_PAINT, "/doc/benchbig0001", shown("benchbig0001"));
  await jsAsync(NAVIGATE_AND_PAINT, "/doc/benchbig0002", shown("benchbig0002"));
  const switches = [];
  for (let i = 0; i < 6; i++) {
    const target = i % 2 === 0 ? "benchbig0001" : "benchbig0002";
    switches.push(await jsAsync(NAVIGATE_AND_PAINT, `/doc/${target}`, shown(target)));
  }
  const hasEditor = await js("return !!document.querySelector('.ProseMirror')");
  results.push([
    "tab switch between two 10,000-block documents (median of 6)",
    `${median(switches).toFixed(0)} ms`,
    "<= 150 ms",
    hasEditor ? "editor mounted" : "no editor in this build: page frame only",
  ]);

  const exp = await jsAsync("const done = arguments[0]; window.__bench.timeExport(10000, 20).then(done, (e) => done({ error: String(e) }));");
  results.push([
    "export 10,000 blocks + 20 images as zip",
    exp.error ?? `${exp.ms.toFixed(0)} ms`,
    "<= 2000 ms",
    exp.error ? "" : `${exp.filename}, ${(exp.bytes / 1024).toFixed(0)} KiB`,
  ]);
} finally {
  await app.quit();
}

console.log("\nbenchmark | figure | goal | note");
for (const r of results) console.log(r.join(" | "));
