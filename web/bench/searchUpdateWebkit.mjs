// The local index's update after typing stops, in the real app: a local document of
// N blocks, one word typed, and the page's main thread watched from the edit-time
// notice (sent 5 s after the last key) until the word is searchable. Gaps between
// back-to-back message tasks give the longest main-thread task and the busy total.
//   node web/bench/searchUpdateWebkit.mjs [--blocks 10000] [--rounds 3]
// Needs the built app (TESSEL_APP_BINARY or build/shell/app/tessel-docs) and e2e's packages.
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchApp, waitFor } = await import(join(here, "../../e2e/lib/app.mjs"));
const { js, keys, path } = await import(join(here, "../../e2e/support/ui.mjs"));

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const BLOCKS = arg("blocks", 10000);
const ROUNDS = arg("rounds", 3);

const FILL = `
const v = window.editorView, s = v.state.schema, blocks = [s.nodes.title.create(null, s.text("Long notes"))];
for (let i = 1; i < arguments[0]; i++)
  blocks.push(i % 40 === 0
    ? s.nodes.heading.create({ level: 2 }, s.text("Heading " + i))
    : s.nodes.paragraph.create(null, s.text("Block " + i + " says enough words to wrap. It has a second sentence too.")));
v.dispatch(v.state.tr.replaceWith(0, v.state.doc.content.size, blocks));`;

const FINDS = `
const [query, done] = arguments;
window.__searchLocalDocuments(query).then((hits) => done(hits.length > 0), () => done(false));`;

// The same watch over a quiet second of the open document: the floor the figures sit on.
const QUIET = `
const done = arguments[0];
const gaps = [];
let last = performance.now();
const end = last + 1000;
const ch = new MessageChannel();
ch.port1.onmessage = () => {
  const now = performance.now();
  gaps.push(now - last);
  last = now;
  if (now < end) ch.port2.postMessage(0);
  else done({ longest: Math.max(...gaps), busy: gaps.filter((g) => g > 2).reduce((a, b) => a + b, 0) });
};
ch.port2.postMessage(0);`;

// Types the word at the end, then watches the thread from the notice until a search finds it.
const ROUND = `
const [word, done] = arguments;
const v = window.editorView;
const gaps = [];
let last = performance.now(), noticeAt = null, running = true;
const ch = new MessageChannel();
ch.port1.onmessage = () => {
  const now = performance.now();
  if (noticeAt !== null) gaps.push(now - last);
  last = now;
  if (running) ch.port2.postMessage(0);
};
const notices = new BroadcastChannel("tessel-metadata-sync");
notices.onmessage = (e) => { if (e.data && e.data.type === "document-updated" && noticeAt === null) { noticeAt = performance.now(); last = noticeAt; } };
v.dispatch(v.state.tr.insertText(" " + word, v.state.doc.content.size - 1));
ch.port2.postMessage(0);
const poll = async () => {
  if (noticeAt !== null && (await window.__searchLocalDocuments(word)).length > 0) {
    running = false;
    notices.close();
    const busy = gaps.filter((g) => g > 2).reduce((a, b) => a + b, 0);
    return done({ total: performance.now() - noticeAt, longest: Math.max(0, ...gaps), busy, over50: gaps.filter((g) => g > 50).length });
  }
  setTimeout(poll, 100);
};
setTimeout(poll, 100);`;

const load = () =>
  execFileSync("uptime", { encoding: "utf8" })
    .trim()
    .replace(/.*load average: /, "load ");

const app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
try {
  await app.driver.manage().setTimeouts({ script: 300_000 });
  await app.driver.get("app://localhost/index.html");
  await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.doc-list-empty')"), {
    message: "the empty dashboard",
    timeout: 30000,
  });
  await js(app, "document.activeElement?.blur()");
  keys(app, "ctrl+equal");
  await waitFor(async () => /^\/doc\/[^/]+$/.test(await path(app)), { message: "the new document" });
  await waitFor(() => js(app, "return !!window.editorView && !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 20000 });
  await app.driver.executeAsyncScript(FINDS, "nothing");
  await js(app, FILL, BLOCKS);
  await waitFor(() => app.driver.executeAsyncScript(FINDS, `Block ${BLOCKS - 1}`), { message: "the long document indexed", timeout: 180000, interval: 1000 });
  console.log(`${BLOCKS} blocks indexed (${load()})`);
  const quiet = await app.driver.executeAsyncScript(QUIET);
  console.log(`quiet second: longest main-thread task ${quiet.longest.toFixed(1)} ms, busy ${quiet.busy.toFixed(0)} ms (${load()})`);
  for (let r = 0; r < ROUNDS; r++) {
    const word = `zebra${r}quill`;
    const f = await app.driver.executeAsyncScript(ROUND, word);
    console.log(
      `round ${r + 1}: notice to searchable ${f.total.toFixed(0)} ms, longest main-thread task ${f.longest.toFixed(1)} ms, busy ${f.busy.toFixed(0)} ms, tasks > 50 ms: ${f.over50} (${load()})`,
    );
  }
} finally {
  await app.quit();
}
