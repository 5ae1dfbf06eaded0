// Typing into a long document in the real app's web view, with the top-level
// blocks drawn flat and in wrappers (the editor's default), side by side in one
// run: the editor opened on a generated document (10,000 blocks by default),
// then real key presses (xdotool) typed one at a time into a paragraph in the
// middle, each after the last one's paint and a pause; from the key event's
// time stamp to the first paint after the key reached the document. The two
// drawings alternate for --rounds rounds so load on the machine hits both.
// Then, in the grouped drawing, the caret is moved across a wrapper boundary
// with real arrow keys, Shift+arrows and Ctrl+A, and where it lands is checked.
//   cd web && node bench/groupedWebkit.mjs [--blocks 10000] [--keys 120] [--gap 40] [--rounds 2]
// Needs the built app (./scripts/build.sh), WebKitWebDriver, Xvfb and xdotool.
import { execFileSync } from "node:child_process";
import { loadavg } from "node:os";
import { parseArgs } from "node:util";
import { launchApp } from "../../e2e/lib/app.mjs";
import { bundleHarness, pct } from "./webviewHarness.mjs";

const { values } = parseArgs({
  options: {
    blocks: { type: "string", default: "10000" },
    keys: { type: "string", default: "120" },
    gap: { type: "string", default: "40" },
    rounds: { type: "string", default: "2" },
  },
});
const BLOCKS = Number(values.blocks);
const KEYS = Number(values.keys);
const GAP = Number(values.gap);
const ROUNDS = Number(values.rounds);

const bundle = await bundleHarness("web/src/editor/testing/reviewBenchHarness.ts");
const ms = (x) => (x < 10 ? x.toFixed(2) : x.toFixed(1)).padStart(6);
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(" ");
const loadBefore = load();
const app = await launchApp();
const results = { flat: { open: [], keys: [], script: [] }, grouped: { open: [], keys: [], script: [] } };
try {
  const { driver } = app;
  const js = (s, ...a) => driver.executeScript(s, ...a);
  const call = (expr) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; Promise.resolve(${expr}).then(done, (e) => done({ error: String(e && e.stack || e) }));`,
    );
  const must = (x) => {
    if (x && typeof x === "object" && "error" in x) throw new Error(x.error);
    return x;
  };
  await driver.get("app://localhost/editor.html");
  await new Promise((r) => setTimeout(r, 1500));
  await driver.manage().setTimeouts({ script: 600000 });
  await js(bundle);
  const env = { ...process.env, DISPLAY: app.display };
  const win = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" })
    .trim()
    .split("\n")
    .pop();
  execFileSync("xdotool", ["windowfocus", "--sync", win], { env });
  const text = "the writer keeps typing in a long document ".repeat(Math.ceil(KEYS / 43)).slice(0, KEYS);

  for (let round = 0; round < ROUNDS; round++) {
    for (const mode of ["flat", "grouped"]) {
      await js("window.__TESSEL_FLAT_BLOCKS__ = arguments[0];", mode === "flat");
      results[mode].open.push(must(await call(`window.__reviewBench.open(${BLOCKS})`)));
      const shape = await js(
        "const d = document.querySelector('.bench-host .ProseMirror'); return [d.children.length, d.querySelectorAll(':scope > .tessel-block-group').length];",
      );
      if ((mode === "grouped") !== shape[1] > 0) throw new Error(`${mode}: ${shape[1]} wrappers`);
      await new Promise((r) => setTimeout(r, 1000));
      must(await call("window.__reviewBench.caretForTyping()"));
      console.error(`round ${round + 1}, ${mode}: typing`);
      let lost = 0;
      for (let i = 0; i < KEYS; i++) {
        const before = (await js("return window.__reviewBench.keyTimes().length")) ?? 0;
        execFileSync("xdotool", ["type", text[i]], { env });
        const got = must(
          await call(`Promise.race([window.__reviewBench.waitKeys(${before + 1}).then(() => true), new Promise((r) => setTimeout(() => r(false), 20000))])`),
        );
        if (!got) {
          lost++;
          console.error(
            `  key ${i} (${JSON.stringify(text[i])}) never reached the document: ${JSON.stringify(await js("const s = getSelection(); return [document.activeElement?.className, s.anchorNode?.parentElement?.outerHTML?.slice(0, 120)]"))}`,
          );
        }
        await new Promise((r) => setTimeout(r, GAP));
      }
      results[mode].lost = (results[mode].lost ?? 0) + lost;
      results[mode].keys.push(...(await js("return window.__reviewBench.keyTimes()")));
      results[mode].script.push(...(await js("return window.__reviewBench.scriptTimes()")));
    }
  }
  // The caret crossing a wrapper boundary with real keys, in the grouped drawing
  // left open by the last round: [key, where the caret should be after it].
  const where = `
    const s = getSelection(), el = (n) => (n.nodeType === 1 ? n : n.parentElement);
    const block = (n) => el(n).closest('.tessel-block-group-body > *');
    const groups = [...document.querySelectorAll('.bench-host .ProseMirror > .tessel-block-group')];
    const at = (n) => { const b = block(n); return b ? [groups.indexOf(b.parentElement), [...b.parentElement.children].indexOf(b)] : null; };
    return { anchor: at(s.anchorNode), focus: at(s.focusNode), text: s.toString().length };`;
  const put = `
    const groups = [...document.querySelectorAll('.bench-host .ProseMirror > .tessel-block-group')];
    const ends = (g) => g.lastElementChild.matches('p') && g.lastElementChild.textContent && g.nextElementSibling?.firstElementChild.matches('p');
    const g = groups.slice(Math.floor(groups.length / 2)).find(ends);
    const last = g.lastElementChild;
    last.scrollIntoView({ block: 'center' });
    const t = document.createTreeWalker(last, NodeFilter.SHOW_TEXT); let n, end; while ((n = t.nextNode())) end = n;
    getSelection().collapse(end, end.length);
    return [groups.indexOf(g), [...g.children].indexOf(last)];`;
  const start = await js(put);
  await new Promise((r) => setTimeout(r, 300));
  const keysThen = async (keys) => {
    for (const k of keys) execFileSync("xdotool", ["key", "--clearmodifiers", k], { env });
    await new Promise((r) => setTimeout(r, 300));
    return js(where);
  };
  const checks = [];
  checks.push(["Down from a wrapper's last block", await keysThen(["Down", "Down"]), (w) => w.anchor?.[0] === start[0] + 1]);
  checks.push(["Up back into the wrapper before", await keysThen(["Up", "Up", "Up"]), (w) => w.anchor?.[0] === start[0]]);
  checks.push([
    "Shift+Down across the boundary",
    await keysThen(["End", "shift+Down", "shift+Down", "shift+Down"]),
    (w) => w.anchor?.[0] === start[0] && w.focus?.[0] === start[0] + 1 && w.text > 0,
  ]);
  checks.push(["Ctrl+A selects every wrapper", await keysThen(["ctrl+a"]), (w) => w.text > 100000]);
  results.caret = checks.map(([label, w, ok]) => `  ${ok(w) ? "ok  " : "FAIL"} ${label}: ${JSON.stringify(w)}`);
  await js("window.__reviewBench.close()");
} finally {
  await app.quit();
}
const row = (label, xs) =>
  console.log(`  ${label.padEnd(44)} p50 ${ms(pct(xs, 50))}  p95 ${ms(pct(xs, 95))}  max ${ms(Math.max(...xs))}  (n=${String(xs.length).padStart(3)})`);
console.log(`typing in the web view: ${BLOCKS} blocks, caret in the middle, ${KEYS} real keys one at a time x ${ROUNDS} rounds per drawing`);
console.log(`  load average before ${loadBefore}, after ${load()}`);
console.log("ms:");
for (const mode of ["flat", "grouped"]) {
  const r = results[mode];
  row(`${mode}: keystroke to paint`, r.keys);
  row(`${mode}:   keystroke script`, r.script);
  if (r.lost) console.log(`  ${mode}: ${r.lost} keys never reached the document`);
  console.log(`  ${mode}: opened to first paint in ${r.open.map((x) => x.toFixed(0)).join(", ")} ms`);
}
console.log(`caret across wrappers with real keys (grouped; [wrapper, block] of the selection's ends):`);
for (const line of results.caret ?? []) console.log(line);
const ratio = (p) => (pct(results.flat.keys, p) / pct(results.grouped.keys, p)).toFixed(1);
console.log(`  flat / grouped: p50 ${ratio(50)}x, p95 ${ratio(95)}x`);
process.exit(0);
