// Switching and panel work in the real app's web view, for one or two builds side by
// side in one run: switching tabs between two documents of 10,000 blocks, opening a
// stored chat thread of 500 messages, and the frames while the chat panel's width is
// dragged twice: at once after the thread opens (its rows are laid out for the first
// time) and again a few seconds later (the steady cost of a move).
//   cd web && node bench/switchingWebkit.mjs [--app /path/to/tessel-docs] [--baseline /path/to/other/tessel-docs] [--switches 6] [--css rules.css]
// (--switches 0 measures the chat panel only; --css adds a style sheet after the app's,
// to try other rules on a built app.)
// Needs the built app (--app, else $TESSEL_APP_BINARY, else build/shell/app/tessel-docs), WebKitWebDriver and Xvfb. With
// --baseline, that binary is measured first, in its own app process, then the current build.
import { spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    app: { type: "string" },
    baseline: { type: "string" },
    // 0 skips the two long documents: the chat figures alone.
    switches: { type: "string", default: "6" },
    css: { type: "string" },
    child: { type: "boolean", default: false },
  },
});
const SWITCHES = Number(values.switches);
const BLOCKS = 10_000;

if (!values.child) {
  const current = resolve(values.app ?? process.env.TESSEL_APP_BINARY ?? resolve(here, "../../build/shell/app/tessel-docs"));
  const runs = values.baseline
    ? [
        ["baseline", resolve(values.baseline)],
        ["current", current],
      ]
    : [["current", current]];
  const results = [];
  for (const [name, binary] of runs) {
    console.error(`measuring ${name}: ${binary}`);
    results.push([name, await measureIn(binary)]);
  }
  const goal = { switchMs: 150, openMs: 300, dragP95: 16 };
  const rows = [
    ["tab switch, 10,000 blocks each, median ms", (r) => r.switchMs.median, goal.switchMs],
    ["tab switch, 10,000 blocks each, max ms", (r) => r.switchMs.max, null],
    ["tab switch, web process CPU ms (median)", (r) => r.switchCpuMs, null],
    ["open a 500-message thread, ms", (r) => r.open.ms, goal.openMs],
    ["open a 500-message thread, web CPU ms", (r) => r.open.cpuMs, null],
    ["chat panel drag at once, frame p50 ms", (r) => r.drag.p50, null],
    ["chat panel drag at once, frame p95 ms", (r) => r.drag.p95, goal.dragP95],
    ["chat panel drag at once, longest frame ms", (r) => r.drag.max, null],
    ["chat panel drag at once, web CPU ms per move", (r) => r.drag.cpuPerMove, null],
    ["chat panel drag 5 s later, frame p50 ms", (r) => r.dragLater.p50, null],
    ["chat panel drag 5 s later, frame p95 ms", (r) => r.dragLater.p95, goal.dragP95],
    ["chat panel drag 5 s later, longest frame ms", (r) => r.dragLater.max, null],
    ["chat panel drag 5 s later, web CPU ms per move", (r) => r.dragLater.cpuPerMove, null],
    ["idle page, frame p95 ms (reference)", (r) => r.idle.p95, null],
    ["idle page, web CPU ms per frame", (r) => r.idle.cpuPerFrame, null],
  ];
  const w = 44;
  console.log("".padEnd(w) + results.map(([n]) => n.padStart(10)).join("") + "      goal" + (results.length === 2 ? "     ratio" : ""));
  for (const [label, get, g] of rows) {
    const xs = results.map(([, r]) => get(r) ?? NaN);
    const ratio = xs.length === 2 && xs[0] > 0 && Number.isFinite(xs[1]) ? `${(xs[1] / xs[0]).toFixed(2)}x`.padStart(10) : "";
    console.log(label.padEnd(w) + xs.map((x) => x.toFixed(1).padStart(10)).join("") + (g === null ? "".padStart(10) : `<= ${g}`.padStart(10)) + ratio);
  }
  if (values.css) console.log(`extra style sheet: ${values.css}`);
  for (const [name, r] of results) {
    console.log(`${name}: switches ${r.switchMs.all.map((x) => x.toFixed(0)).join(", ")} ms; thread rows drawn at open ${r.open.rows}`);
    const firsts = (d) => d.firstFrames.map((x) => x.toFixed(0)).join(", ");
    console.log(`${name}: first frames of the drag at once ${firsts(r.drag)} ms; 5 s later ${firsts(r.dragLater)} ms`);
  }
  process.exit(0);
}

function measureIn(binary) {
  return new Promise((done, fail) => {
    const child = spawn(
      process.execPath,
      [fileURLToPath(import.meta.url), "--child", "--switches", String(SWITCHES), ...(values.css ? ["--css", resolve(values.css)] : [])],
      {
        env: { ...process.env, TESSEL_APP_BINARY: binary },
        stdio: ["ignore", "pipe", "inherit"],
      },
    );
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("exit", (code) => {
      const line = out.trim().split("\n").at(-1);
      if (code === 0 && line) done(JSON.parse(line));
      else fail(new Error(`measurement with ${binary} failed (${code})`));
    });
  });
}

// ---- one app process ----------------------------------------------------------
const { launchBenchApp } = await import("./benchApp.mjs");
const { app, driver, js, jsAsync, click, waitFor, remove } = await launchBenchApp("switch");
const until = (fn, message, timeout = 60000) => waitFor(fn, { message, timeout, interval: 100 });
const currentDoc = async () => (await driver.getCurrentUrl()).split("/doc/")[1]?.split(/[?#]/)[0] ?? null;

// In the page: frame intervals from requestAnimationFrame while `work` runs.
const FRAME_PROBE = `
  window.__frames = (work) => new Promise((done) => {
    const gaps = []; let last = performance.now(); let running = true;
    const tick = (t) => { gaps.push(t - last); last = t; if (running) requestAnimationFrame(tick); };
    requestAnimationFrame((t) => { last = t; requestAnimationFrame(tick); });
    Promise.resolve(work()).then((extra) => { running = false; done({ gaps, extra }); });
  });`;

// The visible editor of a document holding its title and all its blocks.
const SHOWN = `
  window.__shown = (id, blocks) => {
    const mount = document.querySelector('.editor-mount[data-document-id="' + id + '"]');
    const pm = mount && mount.querySelector(".ProseMirror");
    // Wrappers far off screen keep their blocks out of the page, or are not drawn yet: the document's
    // last block is read from the view's record of the editor's top node, and something must be drawn.
    const doc = pm && pm.pmViewDesc && pm.pmViewDesc.node;
    const last = doc && doc.lastChild;
    const drawn = pm && pm.textContent.length > 0;
    return !!last && !!drawn && pm.getClientRects().length > 0 && last.textContent.includes("Paragraph " + (blocks - 1) + " ");
  };`;

// CPU time of the app's web process, in ms: the work a step costs, which the other
// processes on a busy machine inflate far less than they do wall-clock times.
function webProcessCpuMs(appPid) {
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
  let ticks = 0;
  for (const [pid, comm] of names) {
    if (!comm.startsWith("WebKitWebProc") || !descends(pid)) continue;
    try {
      const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ").at(-1).split(" ");
      ticks += Number(f[11]) + Number(f[12]);
    } catch {}
  }
  return (ticks * 1000) / 100;
}
const cpu = () => webProcessCpuMs(app.appPid());

function stats(gaps) {
  const s = [...gaps].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { frames: s.length, p50: q(0.5), p95: q(0.95), max: s.at(-1), firstFrames: gaps.slice(0, 8) };
}

// The rules of --css, added after the app's own (again after every page load).
const EXTRA_CSS = values.css ? readFileSync(values.css, "utf8") : "";
const addExtraCss = () =>
  EXTRA_CSS && js(`const s = document.createElement("style"); s.dataset.benchExtra = ""; s.textContent = arguments[0]; document.head.append(s);`, EXTRA_CSS);

// Drags the panel's width for 2 seconds, one move per frame, over the open thread;
// frame intervals from the press, and the web process's CPU per move.
async function dragPanel() {
  const cpu0 = cpu();
  const drag = await jsAsync(`
    const done = arguments[0];
    const handle = document.querySelector(".chat-panel-resize");
    const x0 = handle.getBoundingClientRect().left + 2;
    handle.dispatchEvent(new MouseEvent("mousedown", { clientX: x0, bubbles: true }));
    window.__frames(() => new Promise((finish) => {
      const start = performance.now();
      let moves = 0;
      const step = (t) => {
        document.dispatchEvent(new MouseEvent("mousemove", { clientX: x0 + Math.sin((t - start) / 300) * 200, bubbles: true }));
        moves++;
        if (t - start < 2000) requestAnimationFrame(step); else finish(moves);
      };
      requestAnimationFrame(step);
    })).then((r) => { document.dispatchEvent(new MouseEvent("mouseup", { bubbles: true })); done(r); });`);
  return { ...stats(drag.gaps), cpuPerMove: (cpu() - cpu0) / drag.extra };
}

async function newLongDocument(previous) {
  await until(() => click('button[aria-label="Create new file"]:not([disabled])'), "create button");
  await until(async () => {
    const id = await currentDoc();
    return id && id !== previous && js(`return !!window.editorView && window.editorView.dom.closest('[data-document-id="' + arguments[0] + '"]') !== null`, id);
  }, "new document's editor");
  const id = await currentDoc();
  await js(
    `
    const v = window.editorView, s = v.state.schema, blocks = [];
    for (let i = 0; i < arguments[0]; i++) {
      blocks.push(i % 25 === 0
        ? s.nodes.heading.create({ level: 2 }, s.text("Heading " + i))
        : s.nodes.paragraph.create(null, s.text("Paragraph " + i + " with a sentence long enough to wrap at least once in a column of ordinary width, as prose does.")));
    }
    v.dispatch(v.state.tr.insert(v.state.doc.content.size, v.state.doc.content.constructor.from(blocks)));`,
    BLOCKS,
  );
  await until(() => js(`return window.__shown(arguments[0], arguments[1])`, id, BLOCKS), "filled document");
  // Let the local store take the content before the page may be rebuilt from it.
  await new Promise((r) => setTimeout(r, 3000));
  return id;
}

async function switchTo(index, id) {
  return jsAsync(
    `
    const [index, id, blocks, done] = arguments;
    const t0 = performance.now();
    document.querySelectorAll(".tab-list [role=listitem] .tab-open")[index].click();
    const check = () => {
      if (window.__shown(id, blocks)) requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));
      else requestAnimationFrame(check);
    };
    check();`,
    index,
    id,
    BLOCKS,
  );
}

try {
  await driver.get("app://localhost/");
  await until(() => js(`return !!document.querySelector('button[aria-label="Create new file"]')`), "tab bar");
  await js(FRAME_PROBE + SHOWN);
  await addExtraCss();

  // 1. Tab switches between two documents of 10,000 blocks.
  const a = SWITCHES > 0 ? await newLongDocument(null) : null;
  const b = SWITCHES > 0 ? await newLongDocument(a) : null;
  const switches = [];
  const switchCpu = [];
  for (let i = 0; i < SWITCHES; i++) {
    const c0 = cpu();
    switches.push(await switchTo(i % 2, i % 2 === 0 ? a : b));
    switchCpu.push(cpu() - c0);
  }
  const sorted = [...switches].sort((x, y) => x - y);

  // 2. A stored thread of 500 messages, opened from the list of a small document.
  await until(() => click('button[aria-label="Create new file"]:not([disabled])'), "create button");
  await until(async () => {
    const id = await currentDoc();
    return id && id !== b && js(`return !!document.querySelector('button[title="Open chat panel"]')`);
  }, "small document");
  const doc = await currentDoc();
  await js(
    `
    const [doc] = arguments;
    const messages = [];
    for (let i = 0; i < 500; i++) {
      if (i % 10 === 9) messages.push({ id: "t" + i, role: "assistant", type: "tool_use", toolName: "mcp__tessel-document__insert_line", toolUseId: "t" + i, toolInput: { line: i, markup: "Line " + i } });
      else if (i % 2 === 0) messages.push({ id: "u" + i, role: "user", content: "Question number " + i + " about the document?" });
      else messages.push({ id: "a" + i, role: "assistant", content: "## Answer " + i + "\\n\\nSome **bold** text, a list:\\n\\n- first point\\n- second point with \`code\`\\n\\nAnd a closing paragraph of moderate length to read." });
    }
    localStorage.setItem("tessel-chat-messages:bench-500", JSON.stringify(messages));
    localStorage.setItem("tessel-chat-threads:" + doc, JSON.stringify([{ sessionId: "bench-500", title: "Five hundred messages", directory: null, lastMessageTime: Date.now(), createdAt: Date.now() }]));`,
    doc,
  );
  // The panel reads its threads when the page mounts: load the page again to find this one.
  await driver.navigate().refresh();
  await until(() => js(`return !!window.editorView && !!document.querySelector('button[title="Open chat panel"]')`), "small document again");
  await js(FRAME_PROBE);
  await addExtraCss();
  await until(() => click('button[title="Open chat panel"]'), "chat toggle");
  await until(
    () => js(`return Array.from(document.querySelectorAll(".chat-thread-item-title")).some((e) => e.textContent === "Five hundred messages")`),
    "thread list",
  );
  await new Promise((r) => setTimeout(r, 500));
  const openCpu0 = cpu();
  const open = await jsAsync(`
    const done = arguments[0];
    const row = Array.from(document.querySelectorAll(".chat-thread-item")).find((e) => e.textContent.includes("Five hundred messages"));
    const t0 = performance.now();
    row.click();
    const check = () => {
      const rows = document.querySelectorAll(".chat-thread-messages .chat-row");
      if (rows.length > 0 && rows[rows.length - 1].textContent.includes("Line 499")) requestAnimationFrame(() => requestAnimationFrame(() => done({ ms: performance.now() - t0, rows: rows.length })));
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);`);
  open.cpuMs = cpu() - openCpu0;

  // 3. Drag the panel's width as soon as the thread is shown, and again once it has settled.
  const drag = await dragPanel();
  await new Promise((r) => setTimeout(r, 5000));
  const dragLater = await dragPanel();
  const idleCpu0 = cpu();
  const idle = await jsAsync(`const done = arguments[0]; window.__frames(() => new Promise((r) => setTimeout(r, 1000))).then(done);`);

  process.stdout.write(
    JSON.stringify({
      switchMs: { median: sorted[Math.floor(sorted.length / 2)] ?? NaN, max: sorted.at(-1) ?? NaN, all: switches },
      switchCpuMs: [...switchCpu].sort((x, y) => x - y)[Math.floor(switchCpu.length / 2)] ?? NaN,
      open,
      drag,
      dragLater,
      idle: { ...stats(idle.gaps), cpuPerFrame: (cpu() - idleCpu0) / idle.gaps.length },
    }) + "\n",
  );
} finally {
  await app.quit();
  remove();
}
