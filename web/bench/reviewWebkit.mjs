// Review of agent changes inside the real app's web view, on a long document
// (10,000 blocks by default) with review mode on, side by side in one run:
//   - record one change: recordAgentChange after an agent line edit made
//     through the editor view, the call alone (apart from the edit), and from
//     the call to the next paint (the review marks rebuilt and drawn);
//   - keystroke to paint with 0 and with 200 pending changes: real key presses
//     (xdotool) typed into a block in the middle of the document one at a time,
//     each after the last one's paint and a pause of --gap ms; from the key
//     event's time stamp to the first paint after the key reached the document;
//     "script" is the editor's own handling of the keystroke's transaction;
//   - reject one change of the pending ones with the editor open: from the
//     call to the next paint (the change's blocks put back and its marks gone);
//   - the floor: keystroke to paint, and one paragraph inserted to paint, in a
//     plain editable copy of the same page (same elements and styles, none of
//     our script): WebKit's own cost for a keystroke and for a reject.
// The agent edits are replacements, with one insert and one removal in every
// five. The keystrokes wait until the agent edits' 8-second highlight is over,
// so they time the review marks and not the highlight.
//   cd web && node bench/reviewWebkit.mjs [--blocks 10000] [--changes 200] [--keys 120] [--gap 40] [--rejects 40]
// Needs the built app (./scripts/build.sh: build/shell/app/tessel-docs),
// WebKitWebDriver, Xvfb and xdotool. The harness is bundled here from
// web/src/editor/testing/reviewBenchHarness.ts and injected into the page.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { launchApp, repoRoot } from "../../e2e/lib/app.mjs";
import { bundleHarness, pct } from "./webviewHarness.mjs";

const { values } = parseArgs({
  options: {
    blocks: { type: "string", default: "10000" },
    changes: { type: "string", default: "200" },
    keys: { type: "string", default: "120" },
    gap: { type: "string", default: "40" },
    rejects: { type: "string", default: "40" },
  },
});
const BLOCKS = Number(values.blocks);
const CHANGES = Number(values.changes);
const KEYS = Number(values.keys);
/** Milliseconds from a key's paint to the next key press. */
const GAP = Number(values.gap);
const REJECTS = Number(values.rejects);
if (REJECTS > CHANGES) throw new Error("--rejects cannot exceed --changes");

const bundle = await bundleHarness("web/src/editor/testing/reviewBenchHarness.ts");
// The editor page does not load the review's styles (the review bar does, in the app).
const reviewCss = readFileSync(join(repoRoot, "web/src/review/view/review.css"), "utf8");

const ms = (x) => (x < 10 ? x.toFixed(2) : x.toFixed(1)).padStart(6);
const row = (label, xs, goal = "") =>
  console.log(
    `  ${label.padEnd(56)} p50 ${ms(pct(xs, 50))}  p95 ${ms(pct(xs, 95))}  max ${ms(Math.max(...xs))}  (n=${String(xs.length).padStart(3)})${goal ? `   goal ${goal}` : ""}`,
  );
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(" ");
const commit = (() => {
  try {
    return execFileSync("git", ["-C", repoRoot, "log", "-1", "--format=%h %s"], { encoding: "utf8" }).trim();
  } catch {
    return "unknown";
  }
})();

const loadBefore = load();
const app = await launchApp();
try {
  const { driver } = app;
  const js = (s, ...a) => driver.executeScript(s, ...a);
  const call = (expr, ...args) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; Promise.resolve(${expr}).then(done, (e) => done({ error: String(e && e.stack || e) }));`,
      ...args,
    );
  const must = (x) => {
    if (x && typeof x === "object" && "error" in x) throw new Error(x.error);
    return x;
  };
  await driver.get("app://localhost/editor.html");
  await new Promise((r) => setTimeout(r, 1500));
  await driver.manage().setTimeouts({ script: 600000 });
  await js("const s = document.createElement('style'); s.textContent = arguments[0]; document.head.appendChild(s);", reviewCss);
  await js(bundle);
  const openMs = must(await call(`window.__reviewBench.open(${BLOCKS})`));
  await new Promise((r) => setTimeout(r, 1500));

  // Real keys: the window gets the focus first, since gaining it later would
  // move WebKit's focus back where it was before the editor took it.
  const env = { ...process.env, DISPLAY: app.display };
  const win = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" })
    .trim()
    .split("\n")
    .pop();
  execFileSync("xdotool", ["windowfocus", "--sync", win], { env });
  const text = "the writer keeps typing while the changes wait ".repeat(Math.ceil(KEYS / 47)).slice(0, KEYS);
  // One key at a time, the next only after the last one's paint and a pause:
  // each figure is a keystroke's own latency, not a queue of keys behind it.
  const typeKeys = async (place = "caretForTyping") => {
    must(await call(`window.__reviewBench.${place}()`));
    for (let i = 0; i < KEYS; i++) {
      execFileSync("xdotool", ["type", text[i]], { env });
      must(await call(`window.__reviewBench.waitKeys(${i + 1})`));
      await new Promise((r) => setTimeout(r, GAP));
    }
    return {
      keys: await js("return window.__reviewBench.keyTimes()"),
      script: await js("return window.__reviewBench.scriptTimes()"),
      toDispatch: await js("return window.__reviewBench.toDispatchTimes()"),
    };
  };

  const plain = await typeKeys();
  const edits = must(await call(`window.__reviewBench.agentEdits(${CHANGES})`));
  const shown = await js("return window.__reviewBench.marks()");
  // The agent edits' highlight lasts 8 seconds; the keystrokes should meet only the review marks.
  await new Promise((r) => setTimeout(r, 9000));
  const busy = await typeKeys();
  const rejected = must(await call(`window.__reviewBench.rejects(${REJECTS})`));
  const left = await js("return window.__reviewBench.marks()");
  const floor = await typeKeys("plainCopy");
  const floorInserts = must(await call(`window.__reviewBench.plainInserts(${REJECTS})`));
  const step = await js("return window.__reviewBench.clockStep()");
  const loadAfter = load();

  console.log(`review in the web view: ${BLOCKS} blocks, review mode on, ${CHANGES} agent changes, ${KEYS} keys one at a time, ${REJECTS} rejects`);
  console.log(`  commit ${commit}`);
  console.log(`  load average before ${loadBefore}, after ${loadAfter}; editor opened in ${openMs.toFixed(0)} ms`);
  console.log(`  shown with ${shown.pending} pending: ${shown.inserted} marked spans, ${shown.controls} change controls, ${shown.removed} removed previews`);
  console.log(
    `ms (the page's clock steps by ${step.toFixed(3)} ms; the two "call alone" rows are timed to a finer grain by spinning to the clock's next step):`,
  );
  row("record one change (call alone)", edits.record, "<= 1 ms");
  row("record one change, call to paint", edits.recordToPaint);
  row("keystroke to paint, 0 pending", plain.keys);
  row(`keystroke to paint, ${CHANGES} pending`, busy.keys, "p95 <= 16 ms");
  row("  key event to its transaction, 0 pending", plain.toDispatch);
  row(`  key event to its transaction, ${CHANGES} pending`, busy.toDispatch);
  row("  keystroke script, 0 pending", plain.script);
  row(`  keystroke script, ${CHANGES} pending`, busy.script);
  row("keystroke to paint, WebKit alone (same page, no editor)", floor.keys);
  row("block put back to paint, WebKit alone (same page)", floorInserts);
  row(`reject one change of ${CHANGES}, call to paint`, rejected.toPaint, "<= 16 ms");
  row("  reject one change, call alone", rejected.call);
  console.log(`  after the rejects: ${left.pending} pending, ${left.controls} change controls`);
} finally {
  await app.quit();
}
process.exit(0);
