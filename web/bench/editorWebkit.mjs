// The editor inside the real app's web view: keystroke to paint at the top,
// middle and end of long documents, opening a long document, pasting 1 MB of
// rich HTML, a remote keystroke to paint, and the web process's memory.
//   cd web && node bench/editorWebkit.mjs [--keys 60]
// Needs the built app (build/shell/app/tessel-docs), WebKitWebDriver and Xvfb.
import { readdirSync, readFileSync } from "node:fs";
import { parseArgs } from "node:util";
import { launchApp } from "../../e2e/lib/app.mjs";
import { bundleHarness, pct } from "./webviewHarness.mjs";

const { values } = parseArgs({ options: { keys: { type: "string", default: "60" } } });
const KEYS = Number(values.keys);

const bundle = await bundleHarness("web/src/editor/testing/benchHarness.ts");

const f = (x) => x.toFixed(1).padStart(7);

function richHtml(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const chunk =
      i % 5 === 0
        ? `<h2>Heading ${i}</h2>`
        : i % 5 === 1
          ? `<ul><li>item <b>${i}</b></li><li>item <i>${i}</i></li></ul>`
          : i % 5 === 2
            ? `<pre><code>let x${i} = ${i};</code></pre>`
            : `<p>Paragraph ${i} with <strong>bold</strong>, <em>italic</em> and <a href="https://example.com/${i}">a link</a> in the running text.</p>`;
    parts.push(chunk);
    size += chunk.length;
  }
  return parts.join("");
}

/** Resident memory of the web process among the app's descendants. */
function webProcessRssKiB(appPid) {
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
  let best = 0;
  for (const [pid, comm] of names) {
    try {
      if (!comm.startsWith("WebKitWebProc") || !descends(pid)) continue;
      const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) best = Math.max(best, Number(rss[1]));
    } catch {}
  }
  return best;
}

const app = await launchApp();
try {
  const { driver } = app;
  await driver.get("app://localhost/editor.html");
  await new Promise((r) => setTimeout(r, 1500));
  await driver.executeScript(bundle);
  await driver.manage().setTimeouts({ script: 600000 });
  const call = (expr, ...args) =>
    driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; Promise.resolve(${expr}).then(done, (e) => done({ error: String(e) }));`, ...args);

  const pid = app.appPid();
  const emptyRss = webProcessRssKiB(pid);
  console.log("keystroke to paint, ms (p50 / p95)");
  for (const blocks of [1000, 10000]) {
    const openMs = await call(`window.__editorBench.open(${blocks})`);
    const row = [];
    for (const where of ["top", "middle", "end"]) {
      const t = await call(`window.__editorBench.keystrokes("${where}", ${KEYS})`);
      const js = await driver.executeScript("return window.__editorBench.jsTimes()");
      row.push(`${where} ${f(pct(t, 50))} /${f(pct(t, 95))} (script ${pct(js, 50).toFixed(1)})`);
    }
    console.log(`  ${String(blocks).padStart(5)} blocks: ${row.join("   ")}   (open ${openMs.toFixed(0)} ms)`);
  }
  const remote = await call(`window.__editorBench.remoteKeystrokes(${KEYS})`);
  console.log(`remote keystroke to paint at 10000 blocks, ms: p50 ${f(pct(remote, 50))}  p95 ${f(pct(remote, 95))}`);
  await new Promise((r) => setTimeout(r, 1000));
  const fullRss = webProcessRssKiB(pid);
  const opens = [];
  for (let i = 0; i < 3; i++) opens.push(await call("window.__editorBench.open(10000)"));
  console.log(`open 10000 blocks to first editable paint, ms: median ${f(pct(opens, 50))}  (runs ${opens.map((x) => x.toFixed(0)).join(", ")})`);
  const html = richHtml(1024 * 1024);
  await call("window.__editorBench.open(100)");
  const pasteMs = await call("window.__editorBench.paste(arguments[0])", html);
  console.log(`paste 1 MB of rich HTML to paint, ms: ${f(pasteMs)}`);
  console.log(
    `web process memory: empty page ${(emptyRss / 1024).toFixed(0)} MiB, 10000 blocks open ${(fullRss / 1024).toFixed(0)} MiB, over empty ${((fullRss - emptyRss) / 1024).toFixed(0)} MiB`,
  );
} finally {
  await app.quit();
}
