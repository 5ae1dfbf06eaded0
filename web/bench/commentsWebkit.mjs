// Comments at scale in the real app: a cloud document of 10,000 blocks carrying
// 500 comment threads, open in the editor with its comment panel.
//   - keystroke to paint: real key presses (xdotool) typed into the document;
//     from the key event to the first animation frame after the text changed;
//   - panel layout: activating a thread and collapsing it again; the panel's own
//     "comments-layout" time (measuring anchors and widgets, placing, committing).
//   cd web && node bench/commentsWebkit.mjs [--blocks 10000] [--threads 500] [--keys 120] [--delay 60] [--layouts 40]
// Needs the built app, WebKitWebDriver, Xvfb, xdotool, and port 8787 free (the interface's service address).
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { parseArgs } from "node:util";
import * as Y from "yjs";
import { launchApp, waitFor } from "../../e2e/lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { pct } from "./webviewHarness.mjs";

const { values } = parseArgs({
  options: {
    blocks: { type: "string", default: "10000" },
    threads: { type: "string", default: "500" },
    keys: { type: "string", default: "120" },
    layouts: { type: "string", default: "40" },
    delay: { type: "string", default: "60" },
  },
});
const BLOCKS = Number(values.blocks);
const THREADS = Number(values.threads);
const KEYS = Number(values.keys);
const LAYOUTS = Number(values.layouts);
/** Milliseconds between two key presses. */
const DELAY = values.delay;

function record(id, text, parentId, author) {
  const r = new Y.Map();
  r.set("comment-id", id);
  if (parentId) r.set("comment-parent-id", parentId);
  r.set("comment-timestamp", new Date(Date.now() - 3600_000).toISOString());
  r.set("comment-status", "published");
  r.set("comment-author-public-id", author);
  const body = new Y.XmlFragment();
  r.set("comment-content", body);
  return { r, body, text };
}

/** The document, with a thread anchored every BLOCKS/THREADS blocks; threads have 0 to 3 replies. */
function bigDocument(author, serverContent) {
  const doc = new Y.Doc();
  // The service seeds a new document: replace its blocks rather than add to them.
  Y.applyUpdate(doc, serverContent);
  const seeded = doc.getXmlFragment("prosemirror");
  seeded.delete(0, seeded.length);
  const title = new Y.XmlElement("title");
  title.insert(0, [new Y.XmlText("Review copy")]);
  const nodes = [title];
  const every = Math.max(1, Math.floor(BLOCKS / THREADS));
  const threads = [];
  for (let i = 0; i < BLOCKS; i++) {
    const p = new Y.XmlElement(i % 25 === 0 ? "heading" : "paragraph");
    if (i % 25 === 0) p.setAttribute("publicId", `h${String(i).padStart(12, "0")}`);
    const text = new Y.XmlText();
    p.insert(0, [text]);
    nodes.push(p);
    threads.push(i % every === 0 && threads.filter(Boolean).length < THREADS ? { text, id: randomUUID() } : null);
  }
  doc.getXmlFragment("prosemirror").insert(0, nodes);
  const map = doc.getMap("comment-threads");
  const bodies = [];
  doc.transact(() => {
    threads.forEach((t, i) => {
      const line = `Block ${i}: the quick brown fox jumps over the lazy dog.`;
      if (!t) {
        nodes[i + 1].get(0).insert(0, line);
        return;
      }
      t.text.insert(0, `Block ${i}: the quick `);
      t.text.insert(t.text.length, "brown fox", { comment: { commentId: t.id } });
      t.text.insert(t.text.length, " jumps over the lazy dog.");
      const thread = new Y.Array();
      map.set(t.id, thread);
      const recs = [record(t.id, `Should block ${i} say more about the fox?`, null, author)];
      for (let k = 0; k < i % 4; k++) recs.push(record(randomUUID(), `Reply ${k + 1} on block ${i}.`, t.id, author));
      thread.push(recs.map((x) => x.r));
      bodies.push(...recs);
    });
    for (const { body, text } of bodies) {
      const p = new Y.XmlElement("paragraph");
      p.insert(0, [new Y.XmlText(text)]);
      body.insert(0, [p]);
    }
  });
  return Y.encodeStateAsUpdate(doc);
}

const fmt = (xs) => `p50 ${pct(xs, 50).toFixed(1)} ms, p95 ${pct(xs, 95).toFixed(1)} ms, max ${Math.max(...xs).toFixed(1)} ms (n=${xs.length})`;

const service = await startStandIn({ port: 8787, devRoutes: true });
const app = await launchApp();
try {
  const user = await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "bench" }) })).json();
  const auth = { "authorization": `Bearer ${user.token}`, "content-type": "application/json" };
  const { publicID } = await (await fetch(`${service.url}/document`, { method: "POST", headers: auth })).json();
  const current = await (await fetch(`${service.url}/document/${publicID}/current-content`, { headers: auth })).json();
  const put = await fetch(`${service.url}/document/${publicID}/state-update`, {
    method: "POST",
    headers: auth,
    body: JSON.stringify({
      stateVectorAsBase64: "",
      updateAsBase64: Buffer.from(bigDocument(user.publicID, Buffer.from(current.contentAsBase64 ?? "", "base64"))).toString("base64"),
    }),
  });
  if (!put.ok) throw new Error(`upload failed: ${put.status}`);

  const { driver } = app;
  const js = (s, ...a) => driver.executeScript(s, ...a);
  await driver.get("app://localhost/index.html");
  await waitFor(async () => (await js("return document.documentElement.dataset.authState")) === "stub", { message: "the page" });
  await js('localStorage.setItem("tessel-current-space", "cloud")');
  await js('window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', user.token);
  await waitFor(async () => (await js("return document.documentElement.dataset.authState")) === "signed-in", { timeout: 20000, message: "sign-in" });
  const opened = performance.now();
  await driver.get(`app://localhost/doc/${publicID}`);
  await waitFor(
    () =>
      js(
        "return document.querySelectorAll('.tessel-editor > :not(.tessel-block-group), .tessel-block-group-body > *').length > arguments[0] && document.querySelectorAll('.comment-widget').length >= arguments[1]",
        BLOCKS,
        THREADS,
      ),
    { timeout: 120000, message: "the document and its panel" },
  );
  console.log(
    `opened with its panel in ${((performance.now() - opened) / 1000).toFixed(1)} s: ${await js("return document.querySelectorAll('.tessel-editor > :not(.tessel-block-group), .tessel-block-group-body > *').length")} blocks, ${await js("return document.querySelectorAll('.comment-widget').length")} thread widgets`,
  );
  await new Promise((r) => setTimeout(r, 1500));

  // Keystrokes into a block in the middle of the document, among the threads.
  // The window first: gaining the focus later would move WebKit's focus back where it was.
  const env = { ...process.env, DISPLAY: app.display };
  const win = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" })
    .trim()
    .split("\n")
    .pop();
  execFileSync("xdotool", ["windowfocus", "--sync", win], { env });
  await js(`const v = window.editorView; let at = 0, n = 0;
    v.state.doc.forEach((b, off) => { if (n++ === Math.floor(v.state.doc.childCount / 2)) at = off + b.nodeSize - 1; });
    v.focus(); v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.near(v.state.doc.resolve(at))).scrollIntoView());
    window.__keys = [];
    const dom = v.dom;
    dom.addEventListener("keydown", (e) => {
      const t0 = e.timeStamp;
      const doc0 = v.state.doc;
      const check = () => (v.state.doc !== doc0 ? requestAnimationFrame(() => window.__keys.push(performance.now() - t0)) : setTimeout(check, 0));
      setTimeout(check, 0);
    }, true);`);
  const text = "the comments stay attached to their text ".repeat(Math.ceil(KEYS / 41)).slice(0, KEYS);
  execFileSync("xdotool", ["type", "--delay", DELAY, text], { env });
  await waitFor(async () => (await js("return window.__keys.length")) >= KEYS - 2, { timeout: 240000, message: "the typed keys" });
  const keys = await js("return window.__keys");
  // Let the typing's last relayout settle before timing activations.
  await new Promise((r) => setTimeout(r, 3000));

  // Activating and collapsing threads in the middle of the document.
  const layouts = [];
  for (let i = 0; i < LAYOUTS; i++) {
    const ms = await driver.executeAsyncScript(
      `const [i, done] = arguments;
       const widgets = [...document.querySelectorAll('.comment-widget')];
       const target = widgets[Math.floor(widgets.length / 2) + i];
       target.scrollIntoView({ block: "center" });
       performance.clearMeasures("comments-layout");
       const button = target.querySelector('button.comment-thread');
       if (button) button.click(); else document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
       const wait = () => { const e = performance.getEntriesByName("comments-layout"); if (e.length) done(e[e.length - 1].duration); else requestAnimationFrame(wait); };
       requestAnimationFrame(wait);`,
      i % 2 === 0 ? i / 2 : (i - 1) / 2,
    );
    layouts.push(ms);
    await new Promise((r) => setTimeout(r, 150));
  }
  console.log(`keystroke to paint, ${BLOCKS} blocks and ${THREADS} threads: ${fmt(keys)}; goal p95 <= 16 ms`);
  if (layouts.length)
    console.log(`panel layout (activate or collapse a thread): ${fmt(layouts)}; goal <= 50 ms\n  each: ${layouts.map((x) => x.toFixed(0)).join(", ")}`);
} finally {
  await app.quit();
  await service.stop();
}
process.exit(0);
