// The long-document actions (open, paste of rich HTML, reject of one change)
// in Node over jsdom: the editor's own script time, cheap and repeatable.
//   cd web && node bench/longdocProfile.mjs [--blocks 10000] [--kb 1024] [--only open,paste,reject,fold]
//   node --cpu-prof --cpu-prof-dir=/tmp/prof bench/longdocProfile.mjs --only paste
import { mkdtempSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { richHtml } from "./longdocBundle.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "../package.json"));
const { values } = parseArgs({
  options: { blocks: { type: "string", default: "10000" }, kb: { type: "string", default: "1024" }, only: { type: "string", default: "open,paste,reject" } },
});
const { JSDOM } = require("jsdom");
const dom = new JSDOM("<!doctype html><html><body></body></html>", { pretendToBeVisual: true, url: "http://localhost/" });
for (const key of Object.getOwnPropertyNames(dom.window)) {
  if (key in globalThis || key.startsWith("_")) continue;
  try {
    globalThis[key] = dom.window[key];
  } catch {}
}
for (const key of [
  "window",
  "document",
  "navigator",
  "localStorage",
  "sessionStorage",
  "getComputedStyle",
  "requestAnimationFrame",
  "cancelAnimationFrame",
  "Event",
  "CustomEvent",
])
  Object.defineProperty(globalThis, key, { value: key === "window" ? dom.window : dom.window[key], configurable: true, writable: true });

// jsdom has no layout and no IntersectionObserver: one that never reports leaves
// wrappers far off screen as the app's page does after opening (their blocks out
// of the page, or never drawn).
globalThis.IntersectionObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
};

// jsdom has no ClipboardEvent; the view only makes one to hand to paste handlers.
globalThis.ClipboardEvent ??= class extends dom.window.Event {
  clipboardData = null;
};

const esbuild = require("esbuild");
const out = await esbuild.build({
  entryPoints: [join(here, "../src/editor/testing/longdocProfile.ts")],
  bundle: true,
  write: false,
  format: "esm",
  platform: "browser",
  target: "es2022",
  define: { __API_URL__: "undefined", __PUBLIC_IMAGE_HOST__: "undefined" },
  logLevel: "silent",
});
const file = join(mkdtempSync(join(tmpdir(), "longdoc-profile-")), "profile.mjs");
writeFileSync(file, out.outputFiles[0].text);
const P = await import(file);

const blocks = Number(values.blocks);
const only = new Set(values.only.split(","));
const fmt = (ms) => `${ms.toFixed(0)} ms`;
if (only.has("open")) {
  P.openMs(blocks); // warm the code once
  console.log(`open ${blocks} blocks: ${fmt(P.openMs(blocks))}`);
}
if (only.has("paste")) {
  const html = richHtml(Number(values.kb) * 1024);
  const r = P.pasteMs(blocks, html);
  console.log(`paste ${values.kb} KB of rich HTML into ${blocks} blocks: ${fmt(r.ms)} (${r.blocks} blocks after)`);
}
if (only.has("fold")) {
  const r = P.foldMs(blocks, 6);
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  console.log(`fold a heading over ${r.hidden} blocks: median ${fmt(med(r.fold))}; unfold: median ${fmt(med(r.unfold))} (6 each)`);
}
if (only.has("reject")) {
  const r = P.rejectMs(blocks, 200, 10);
  const sorted = [...r.ms].sort((a, b) => a - b);
  console.log(`reject one change of 200 in ${blocks} blocks: median ${fmt(sorted[5])}, max ${fmt(sorted[9])} (200 agent edits took ${fmt(r.setupMs)})`);
}
process.exit(0);
