// Long documents in the real app, with real keys: every figure in one run, in
// one table, each in the page (to the paint proxy: the first animation frame
// after the change, then a task posted from it) and on screen (to the first
// change of the window's pixels after that frame, seen through XDamage):
//   - key press (XTest) in a bare textarea (the floor), a 1,000-block document
//     and the top, middle and end of a 10,000-block one; at its middle with 200
//     pending review changes, and with 500 comment threads; the screen column's
//     ratio is to the textarea's on-screen p95 of the same run;
//   - open to first editable paint, paste of 1 MB of rich HTML, reject of one
//     change, heading fold and unfold (a short section, and one heading over
//     the whole document, with keys typed above that fold);
//   - the web process's memory (RSS and PSS) with the 10,000 blocks open,
//     against the empty page.
//   cd web && npm run bench:longdoc -- [--app <binary>] [--src <checkout>] [--keys 120] [--policy app|never|always]
// --app runs another build (default build/shell/app/tessel-docs); the editor
// code mounted in its page is bundled from --src (default: the checkout the
// binary was built in, when it sits in <checkout>/build*/, else this one).
// --policy sets TESSEL_HARDWARE_ACCELERATION for the app ("app": its own choice);
// --only quick: the textarea, the middle of 10,000 blocks, open and memory;
// --only fold: the textarea and the fold rows; --only review: the textarea, keys among
// 200 pending changes and rejects; --only comments: the textarea and the comment rows;
// --only scroll: the textarea and frames while scrolling; --only paste: the textarea and pastes, each with where its script time went; --only
// memory: the web process's memory as a document opens one layer at a time.
// --css <file>: a style sheet added after the app's (to try other rules). --baseline
// <checkout>: with --only, the rows run for that checkout's editor and this one's in
// turn, in the same page (before / after).
// Needs WebKitWebDriver, Xvfb, xdotool, a C compiler with libxtst-dev and libxdamage-dev.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { bundleFrom, richHtml } from "./longdocBundle.mjs";
import { buildProbe, screenTime, startProbe, webProcessMemory } from "./xkeys.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ownRoot = resolve(here, "../..");
const { values } = parseArgs({
  options: {
    app: { type: "string" },
    src: { type: "string" },
    keys: { type: "string", default: "120" },
    actions: { type: "string", default: "20" },
    policy: { type: "string", default: "app" },
    only: { type: "string" },
    css: { type: "string" },
    baseline: { type: "string" },
  },
});
const app = resolve(values.app ?? join(ownRoot, "build/shell/app/tessel-docs"));
if (!existsSync(app)) throw new Error(`no app at ${app} (./scripts/build.sh, or --app <path>)`);
const built = /^(.*)\/build[^/]*\/shell\/app\/[^/]+$/.exec(app)?.[1];
const src = resolve(values.src ?? (built && existsSync(join(built, "web/src/editor")) ? built : ownRoot));
const KEYS = Number(values.keys);
const ACTIONS = Number(values.actions);
process.env.TESSEL_APP_BINARY = app;
const { launchApp } = await import("../../e2e/lib/app.mjs");

const probeBin = buildProbe(join(tmpdir(), "tessel-bench"));
const bundle = await bundleFrom(src);
// --baseline <checkout>: its editor beside this one in the same page, the --only rows alternating between them.
const baseline = values.baseline ? resolve(values.baseline) : null;
const baseBundle = baseline ? await bundleFrom(baseline) : null;
// Checkouts from before the review views had their own folder keep the sheet under components/.
const reviewCss = readFileSync(
  ["web/src/review/view/review.css", "web/src/components/review/review.css"].map((p) => join(src, p)).find((p) => existsSync(p)) ??
    join(src, "web/src/review/view/review.css"),
  "utf8",
);
// The comment panel's rules, wherever the checkout keeps them (the page may not have loaded them yet).
const commentsCssAt = ["web/src/editor/comments/comments.css", "web/src/comments/view/comments.css"].map((f) => join(src, f)).find(existsSync);
const commentsCss = commentsCssAt ? readFileSync(commentsCssAt, "utf8") : "";
const pct = (xs, p) => {
  const s = xs.filter((x) => x != null).sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : null;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () =>
  loadavg()
    .map((x) => x.toFixed(2))
    .join(" ");
const commit = (() => {
  try {
    return execFileSync("git", ["-C", src, "log", "-1", "--format=%h %s"], { encoding: "utf8" }).trim().slice(0, 90);
  } catch {
    return "unknown";
  }
})();

// Empty: the app decides (the launcher asks for acceleration whenever compositing is kept on).
const policyEnv = { TESSEL_HARDWARE_ACCELERATION: values.policy === "app" ? "" : values.policy };
const loadBefore = load();
// Compositing is left to the app (the end-to-end default turns it off), so the policy measured is the app's.
const session = await launchApp({ compositing: true, env: policyEnv });
const rows = [];
let probe;
/** The editor the rows measure: "" alone, "before" (the baseline's) or "after" (this checkout's). */
let editor = baseline ? "after" : "";
try {
  const { driver } = session;
  await driver.manage().setTimeouts({ script: 900000 });
  const call = async (expr, ...args) => {
    const r = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1]; const B = window.__longdocBenches[${JSON.stringify(editor)}]; Promise.resolve().then(() => ${expr}).then(done, (e) => done({ error: String(e && (e.message + "\\n" + e.stack) || e) }));`,
      ...args,
    );
    if (r && typeof r === "object" && "error" in r) throw new Error(r.error);
    return r;
  };
  await driver.get("app://localhost/editor.html");
  await sleep(1500);
  // The page's content security policy refuses <style> elements added from script: constructed sheets apply.
  const addCss = "const s = new CSSStyleSheet(); s.replaceSync(arguments[0]); document.adoptedStyleSheets = [...document.adoptedStyleSheets, s];";
  for (const css of [reviewCss, commentsCss]) await driver.executeScript(addCss, css);
  for (const [name, code] of baseBundle
    ? [
        ["before", baseBundle],
        ["after", bundle],
      ]
    : [["", bundle]]) {
    await driver.executeScript(code);
    await driver.executeScript("(window.__longdocBenches ??= {})[arguments[0]] = window.__longdocBench;", name);
  }
  if (values.css) await driver.executeScript(addCss, readFileSync(values.css, "utf8"));
  const env = { ...process.env, DISPLAY: session.display };
  const win = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(session.appPid())], { env, encoding: "utf8" })
    .trim()
    .split("\n")
    .pop();
  execFileSync("xdotool", ["windowfocus", "--sync", win], { env });
  probe = startProbe(probeBin, win, session.display);
  await sleep(500);

  /** The damage since the last press or mark, once it holds the stamped frame's pixels (or after 1 s without). */
  const damageFor = async (s) => {
    for (let waited = 0; ; waited += 20) {
      const r = await probe.report();
      if (screenTime(s, r.damage) != null || waited >= 1000) return r;
      await sleep(20);
    }
  };
  /** One scripted action: in-page from its start, on screen from the same moment. */
  const action = async (expr) => {
    probe.mark();
    const s = await call(expr);
    const { damage } = await damageFor(s);
    const shown = screenTime(s, damage);
    return { ...s, inPage: s.st - s.start, screen: shown == null ? null : shown - (s.origin + s.start) };
  };
  const text = "the writer keeps typing while the changes wait ";
  /**
   * Real keys one at a time, each after the last one's frame and a pause of 40-80 ms;
   * with `pauseEvery`, every so many keys a pause of 420-700 ms first, as a writer
   * stops to think (work the page defers to a pause in typing then meets the next key).
   */
  const typeRow = async (label, where, count = KEYS, timeoutMs = 10000, pauseEvery = 0) => {
    if (where !== "textarea") await call(`B.caret("${where}")`);
    const inPage = [];
    const screen = [];
    const script = [];
    const parts = {};
    let lost = 0;
    for (let i = 0; i < count; i++) {
      if (pauseEvery && i % pauseEvery === pauseEvery - 1) await sleep(420 + Math.random() * 280);
      probe.press(text[i % text.length]);
      const s = await call(`B.nextKey(${timeoutMs})`);
      await sleep(40 + Math.random() * 40);
      if (!s) {
        lost++;
        continue;
      }
      const { start, damage } = await damageFor(s);
      inPage.push(s.st - s.start);
      if (s.script != null && where !== "textarea") {
        script.push(s.script);
        for (const [k, v] of Object.entries(s.phases ?? {})) (parts[k] ??= []).push(v);
      }
      const shown = screenTime(s, damage);
      screen.push(shown == null ? null : shown - start);
    }
    if (process.env.BENCH_RAW) console.log(label, inPage.map((v) => Math.round(v)).join(" "));
    // Parts a key may skip (no scroll, no binding write) count as 0 for it.
    const part = (k) => pct([...(parts[k] ?? []), ...Array(script.length - (parts[k]?.length ?? 0)).fill(0)], 50).toFixed(1);
    const named = {
      events: "key handlers",
      read: "DOM read",
      dispatch: "dispatch",
      apply: "state apply",
      view: "view update",
      scroll: "scroll to caret",
      binding: "binding write",
    };
    const scripted = script.length
      ? `editor script p50 ${pct(script, 50).toFixed(1)} / p95 ${pct(script, 95).toFixed(1)} (p50 of parts: ${Object.entries(named)
          .map(([k, label]) => `${label} ${part(k)}`)
          .join(", ")})`
      : "";
    rows.push({ label, inPage, screen, note: [scripted, lost ? `${lost} keys lost` : ""].filter(Boolean).join("; ") });
  };
  const scriptNote = (got) =>
    got[0]?.script == null
      ? ""
      : `script p50 ${pct(
          got.map((g) => g.script),
          50,
        ).toFixed(1)}`;
  /** Where an open's time went, p50 ms: the editor state, the view's first drawing, the rest to the paint proxy. */
  const openNote = (opens) => {
    const p50 = (f) => pct(opens.map(f), 50).toFixed(0);
    return `state ${p50((o) => o.phases.state)}, view ${p50((o) => o.phases.view)}, rest ${p50((o) => o.inPage - o.phases.state - o.phases.view)}`;
  };
  /** A paste's script phases, and the rest to the paint proxy (WebKit's style, layout and paint, and tasks queued by the paste). */
  const pasteNote = (p) => {
    const { read, apply, update, shared } = p.phases;
    const ms = (x) => x.toFixed(0);
    const top = Object.entries(p.phases.perPlugin)
      .sort((a, b) => b[1] - a[1])
      .slice(0, 6)
      .map(([k, v]) => `${k} ${ms(v)}`)
      .join(", ");
    return `script ${ms(p.script)}: reading the HTML ${ms(read)}, plugin state ${ms(apply)}, view update ${ms(update)} (shared document ${ms(shared)} of it); after the script to the paint ${ms(p.inPage - p.script)}; largest plugin parts: ${top}`;
  };
  /** The web process's memory as a 10,000-block document opens one layer at a time. */
  async function memoryRows() {
    await call("B.close()");
    await sleep(6000);
    let last = webProcessMemory(session.appPid());
    const base = last;
    const lines = [];
    for (const stage of ["shared", "state", "view", "hidden", "shown"]) {
      await call(`B.openStage("${stage}")`);
      await sleep(6000); // the allocator gives freed pages back after a few seconds
      const now = webProcessMemory(session.appPid());
      const d = (k) => ((now[k] - last[k]) / 1024).toFixed(0);
      lines.push(`${stage} ${d("rss")} MiB RSS / ${d("pss")} PSS`);
      last = now;
    }
    rows.push({
      label: "10,000 blocks opened one layer at a time (change of each step)",
      inPage: [],
      screen: [],
      note: `${lines.join("; ")}; all ${((last.rss - base.rss) / 1024).toFixed(0)} MiB RSS`,
    });
  }
  /** Pastes of 1 MB of rich HTML into 10,000 blocks. */
  async function pasteRows() {
    const html = richHtml(1024 * 1024);
    for (let i = 0; i < Math.max(1, Math.ceil(ACTIONS / 10)); i++) {
      await call("B.open({ blocks: 10000 })");
      await sleep(2000);
      const pasted = await action(`B.paste(${JSON.stringify(html)})`);
      rows.push({
        label: `paste 1 MB of rich HTML into 10,000 blocks (${i + 1})`,
        inPage: [pasted.inPage],
        screen: [pasted.screen],
        note: `${pasted.blocks} blocks after; ${pasteNote(pasted)}`,
      });
    }
  }
  const rowOf = (label, got) => rows.push({ label, inPage: got.map((g) => g.inPage), screen: got.map((g) => g.screen), note: scriptNote(got) });

  /** Rejects of one change each, each change scrolled into view first (a user presses a button they see). */
  const rejectRow = async (pending) => {
    const got = [];
    for (let i = 0; i < ACTIONS; i++) {
      await call(`B.showChange(${i})`);
      got.push(await action(`B.rejectOne(${i})`));
    }
    rowOf(`reject one change of ${pending}, in view`, got);
    // The same press on a change out of view: no pixel changes, so its screen column is the caret's next blink.
    const unseen = [];
    for (let i = ACTIONS; i < ACTIONS + Math.ceil(ACTIONS / 2); i++) unseen.push(await action(`B.rejectOne(${i})`));
    rowOf(`reject one change of ${pending}, out of view`, unseen);
  };
  /** The review rows alone: 200 pending changes, keys among them and rejects. */
  async function reviewRows() {
    await call("B.open({ blocks: 10000, review: true })");
    const pending = await call("B.agentEdits(200)");
    await sleep(9000); // the agent edits' 8-second highlight ends first: the keys meet only the review marks
    await typeRow(`key: 10,000 blocks, middle, ${pending} pending changes`, "middle");
    await rejectRow(pending);
  }

  /** Keys in a document with 500 comment threads and the comment panel beside it. */
  async function commentRows() {
    await call("B.open({ blocks: 10000 })");
    await sleep(2000);
    await typeRow("key: 10,000 blocks, middle, no comments (same run)", "middle");
    await call("B.open({ blocks: 10000, comments: 500, panel: false })");
    await sleep(2000);
    await typeRow("key: 10,000 blocks, middle, 500 comment threads, no panel", "middle");
    await call("B.open({ blocks: 10000, comments: 500 })");
    await sleep(3000); // the panel's first placement
    await call("B.commentsLayouts()");
    await call("B.takeTriggers()");
    await typeRow("key: 10,000 blocks, middle, 500 comment threads, with the panel", "middle");
    await typeRow("key: the same, a pause of 0.4-0.7 s every 4 keys", "middle", KEYS, 10000, 4);
    const placed = await call("B.commentsLayouts()");
    const t = await call("B.takeTriggers()");
    rows.push({
      label: "during those keys",
      inPage: [],
      screen: [],
      note: `editor resized ${t.editorResizes} times; wrappers drawn ${t.drawn} (${t.drawnWithAnchors} with anchors), skipped again ${t.hidden}`,
    });
    const probes = [];
    for (let i = 0; i < 5; i++) {
      probes.push(await call("B.probeCommentMeasure()"));
      await sleep(300);
    }
    const med = (k) =>
      pct(
        probes.map((p) => p[k]),
        50,
      ).toFixed(1);
    rows.push({
      label: "after a change: style and layout / anchors / widgets, ms (p50)",
      inPage: [],
      screen: [],
      note: `${med("layout")} / ${med("anchors")} (${med("skipped")} of 500 in skipped wrappers) / ${med("widgets")}`,
    });
    rows.push({ label: "comment panel placement (during the rows above)", inPage: placed, screen: [], note: `${placed.length} placements` });
  }

  const empty = webProcessMemory(session.appPid());
  await call("B.bareTextarea()");
  await typeRow("key: bare textarea", "textarea");

  // Before any long document has been open, so the steps grow the heap instead of reusing freed memory.
  if (values.only === "memory") await memoryRows();
  const opens10k = [await action("B.open({ blocks: 10000 })")];
  await sleep(2000);
  const full = webProcessMemory(session.appPid());
  const shape = await call("B.counts()");
  const alone = ["fold", "review", "comments", "paste", "memory", "scroll"].includes(values.only);
  const quickPairs = values.only === "quick" && baseline;
  for (const where of values.only === "quick" ? (quickPairs ? [] : ["middle"]) : alone ? [] : ["top", "middle", "end"])
    await typeRow(`key: 10,000 blocks, ${where}`, where);
  if (quickPairs) {
    // Two rounds of before and after, each on a fresh document, the other editor closed.
    for (let round = 0; round < 2; round++)
      for (const name of ["before", "after"]) {
        await call("B.close()");
        editor = name;
        await call("B.open({ blocks: 10000 })");
        await sleep(2000);
        await typeRow(`${name}: key: 10,000 blocks, middle`, "middle");
      }
  }

  const aloneRows = { fold: foldRows, review: reviewRows, comments: commentRows, paste: pasteRows, scroll: scrollRows }[values.only];
  if (aloneRows && baseline) {
    // Two rounds of before and after, so a change in the machine's load meets both.
    for (let round = 0; round < 2; round++)
      for (const name of ["before", "after"]) {
        editor = name;
        const from = rows.length;
        await aloneRows();
        for (const r of rows.slice(from)) r.label = `${name}: ${r.label}`;
      }
  } else if (aloneRows) await aloneRows();
  else if (!values.only) await theRest(opens10k);
  else
    rows.push({
      label: "open 10,000 blocks to first editable paint",
      inPage: opens10k.map((g) => g.inPage),
      screen: opens10k.map((g) => g.screen),
      note: openNote(opens10k),
    });
  /** Frames while the page scrolls through 10,000 blocks at a reading pace and fast (in-page gaps between frames). */
  async function scrollRows() {
    await call("B.open({ blocks: 10000 })");
    await sleep(1000);
    for (const [label, step] of [
      ["scroll 10,000 blocks, 40 px a frame: frame gaps", 40],
      ["scroll 10,000 blocks, 400 px a frame: frame gaps", 400],
    ]) {
      const gaps = await call(`B.scrollFrames(240, ${step})`);
      rows.push({ label, inPage: gaps, screen: [], note: `longest ${Math.max(...gaps).toFixed(0)} ms` });
    }
  }
  /** Heading fold and unfold, and keys typed above a fold. */
  async function foldRows() {
    await call("B.open({ blocks: 10000, foldOutline: true })");
    const small = [];
    for (let i = 0; i < ACTIONS; i++) small.push(await action("B.toggleFold('small')"), await action("B.toggleFold('small')"));
    rowOf(
      `fold a short section (${small[0].hidden} blocks)`,
      small.filter((_, i) => i % 2 === 0),
    );
    rowOf(
      "unfold the short section",
      small.filter((_, i) => i % 2),
    );
    const bigFolds = Math.max(1, Math.ceil(ACTIONS / 4));
    const big = [];
    for (let i = 0; i < bigFolds; i++) big.push(await action("B.toggleFold('big')"), await action("B.toggleFold('big')"));
    rowOf(
      `fold a heading over ${big[0].hidden} blocks`,
      big.filter((_, i) => i % 2 === 0),
    );
    rowOf(
      `unfold the heading over ${big[0].hidden} blocks`,
      big.filter((_, i) => i % 2),
    );
    await typeRow("key: the same place, nothing folded", "top", Math.min(KEYS, 12), 60000);
    await action("B.toggleFold('big')");
    await typeRow(`key: above a fold of ${big[0].hidden} blocks`, "top", Math.min(KEYS, 12), 60000);
  }
  /** Everything past the quick rows. */
  async function theRest(opens10k) {
    const opens1k = [await action("B.open({ blocks: 1000 })")];
    for (const where of ["top", "middle", "end"]) await typeRow(`key: 1,000 blocks, ${where}`, where);

    await reviewRows();

    await commentRows();

    await foldRows();

    for (let i = 0; i < 2; i++) opens10k.push(await action("B.open({ blocks: 10000 })"));
    opens1k.push(await action("B.open({ blocks: 1000 })"));
    rows.push({ label: "open 1,000 blocks to first editable paint", inPage: opens1k.map((g) => g.inPage), screen: opens1k.map((g) => g.screen) });
    rows.push({
      label: "open 10,000 blocks to first editable paint",
      inPage: opens10k.map((g) => g.inPage),
      screen: opens10k.map((g) => g.screen),
      note: openNote(opens10k),
    });
    await call("B.open({ blocks: 10000 })");
    const html = richHtml(1024 * 1024);
    const pasted = await action(`B.paste(${JSON.stringify(html)})`);
    rows.push({
      label: `paste 1 MB of rich HTML into 10,000 blocks`,
      inPage: [pasted.inPage],
      screen: [pasted.screen],
      note: `${pasted.blocks} blocks after; ${pasteNote(pasted)}`,
    });
  }

  // The rounds of one row become one row.
  for (let i = 0; i < rows.length; i++)
    for (let j = rows.length - 1; j > i; j--)
      if (rows[j].label === rows[i].label) {
        rows[i].inPage.push(...rows[j].inPage);
        rows[i].screen.push(...rows[j].screen);
        rows.splice(j, 1);
      }
  const floor = pct(rows[0].screen, 95);
  const f = (x) => (x == null ? "—" : x < 10 ? x.toFixed(1) : x.toFixed(0));
  console.log(`\nlong documents in the real app (${app})`);
  if (baseline) console.log(`baseline editor ("before") from ${baseline}`);
  console.log(
    `editor from ${src} at ${commit}; policy ${values.policy}${values.css ? `; extra style sheet ${values.css}` : ""}; keys ${KEYS} per row, ${ACTIONS} per action row`,
  );
  console.log(`load average before ${loadBefore}, after ${load()}; 10,000 blocks = ${shape.elements} elements in the editor\n`);
  console.log("| row | n | in-page p50 | in-page p95 | screen p50 | screen p95 | screen p95 ÷ textarea p95 | note |");
  console.log("|---|---|---|---|---|---|---|---|");
  for (const r of rows) {
    const sp95 = pct(r.screen, 95);
    const ratio = sp95 != null && floor ? (sp95 / floor).toFixed(2) + "×" : "—";
    console.log(
      `| ${r.label} | ${r.inPage.length} | ${f(pct(r.inPage, 50))} | ${f(pct(r.inPage, 95))} | ${f(pct(r.screen, 50))} | ${f(sp95)} | ${ratio} | ${r.note ?? ""} |`,
    );
  }
  const mib = (k) => (k / 1024).toFixed(0);
  console.log(
    `\nweb process memory, MiB: empty page RSS ${mib(empty.rss)} / PSS ${mib(empty.pss)}; 10,000 blocks open RSS ${mib(full.rss)} / PSS ${mib(full.pss)}; over the empty page RSS +${mib(full.rss - empty.rss)} / PSS +${mib(full.pss - empty.pss)}`,
  );
} finally {
  probe?.stop();
  await session.quit();
}
process.exit(0);
