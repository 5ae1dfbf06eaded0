// Screenshots of the main screens in the real app, light and dark, at two window
// widths, for looking at them:
//   node e2e/scripts/mainScreens.mjs [out-dir] [--scale=2]
// --scale=2 starts the app with GDK_SCALE=2 (the X display must be large enough:
// run it under an Xvfb of at least 3400x2200). The local space, no service needed.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "../lib/app.mjs";

const args = process.argv.slice(2);
const scale = Number(args.find((a) => a.startsWith("--scale="))?.slice(8) ?? 1);
const out = args.find((a) => !a.startsWith("--")) ?? "/tmp/tessel-main-screens";
mkdirSync(out, { recursive: true });

const app = await launchApp({ compositing: true, env: scale !== 1 ? { GDK_SCALE: String(scale) } : {} });
const { driver } = app;
const prefix = scale !== 1 ? `x${scale}-` : "";
const xdo = (...a) => execFileSync("xdotool", a, { env: { ...process.env, DISPLAY: app.display }, encoding: "utf8" }).trim();
const js = (code, ...a) => driver.executeScript(code, ...a);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const windowId = () => xdo("search", "--onlyvisible", "--pid", String(app.appPid())).split("\n").at(-1);
const focus = () => xdo("windowfocus", "--sync", windowId());
const typeKeys = (text) => (focus(), xdo("type", "--delay", "20", "--", text));
const keys = (...k) => (focus(), xdo("key", "--clearmodifiers", ...k));
const click = (sel) => waitFor(() => js("const e = document.querySelector(arguments[0]); if (e) e.click(); return !!e;", sel), { message: sel });
const shot = async (name) => {
  await sleep(500);
  writeFileSync(join(out, `${prefix}${name}.png`), await driver.takeScreenshot(), "base64");
};
// The window's size in logical pixels (the X window is `scale` times larger).
const resize = async (w, h) => {
  xdo("windowsize", "--sync", windowId(), String(w * scale), String(h * scale));
  await waitFor(async () => (await js("return window.innerWidth")) === w, { message: `a ${w} px wide window`, timeout: 5000 }).catch(() => {});
  await sleep(400);
};
const setDark = (on) => js("document.documentElement.classList.toggle('dark', arguments[0])", on);

try {
  await driver.get("app://localhost/index.html");
  await waitFor(() => js("return !!document.querySelector('.new-button-full')"), { message: "the dashboard", timeout: 20000 });
  await resize(1200, 800);
  await shot("01-home-empty");

  // The first minute: New, then typing goes straight into the title.
  await click(".new-button-full");
  await waitFor(() => js("return !!document.querySelector('.tessel-editor h1')"), { message: "the new document's editor", timeout: 20000 });
  const inTitle = await waitFor(() => js("const v = window.editorView; return !!v && v.hasFocus() && v.state.selection.$from.parent.type.name === 'title'"), {
    message: "the caret in the title",
    timeout: 5000,
  }).catch(() => false);
  console.log(`caret in the title after New: ${inTitle}`);
  typeKeys("Quarterly plan");
  keys("Return");
  typeKeys("We ship the importer in March, then the export and the sharing dialog. ");
  typeKeys("The review of the chat panel follows in April, with the accessibility audit.");
  keys("Return");
  typeKeys("- write tests");
  keys("Return");
  typeKeys("measure the first minute");
  // The window takes the keys in its own time on a busy machine.
  await waitFor(() => js("return document.querySelector('.tessel-editor').innerText.includes('first minute')"), { message: "the typed text", timeout: 30000 });
  await shot("02-new-document");

  // A comment on "importer".
  await js(`const v = window.editorView; let at = -1;
    v.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("importer")) at = p + n.text.indexOf("importer"); });
    v.focus();
    v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.create(v.state.doc, at, at + 8)));`);
  await click("[aria-label='Add comment to selection']");
  await waitFor(() => js("return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable')"), { message: "the comment editor" });
  await sleep(300);
  typeKeys("Can we make March?");
  await waitFor(() => js("return document.querySelector('[aria-label=\"Parent Comment\"] .ProseMirror')?.textContent === 'Can we make March?'"), {
    message: "the comment typed",
    timeout: 20000,
  });
  await click("[aria-label='Post Comment']");
  await sleep(300);
  // Collapse it with a press on the title.
  await js("document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))");

  for (const dark of [false, true]) {
    await setDark(dark);
    const theme = dark ? "dark" : "light";
    for (const width of [1200, 1600]) {
      await resize(width, 860);
      await shot(`03-document-comments-${width}-${theme}`);
      await click("button[title='Open chat panel']");
      await sleep(600);
      await shot(`04-document-comments-chat-${width}-${theme}`);
      await click(".comment-thread.is-collapsed");
      await sleep(400);
      await shot(`05-document-comment-open-chat-${width}-${theme}`);
      await js("document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))");
      await click("button[title='Close chat panel']");
      await sleep(400);
    }
    await resize(1200, 800);
    await click(".doc-toolbar .profile-menu .menu-button");
    await shot(`06-document-menu-${theme}`);
    await js("[...document.querySelectorAll('.menu-item')].find((b) => b.textContent.trim() === 'Download as Markdown')?.click()");
    await waitFor(() => js("return !!document.querySelector('.export-dialog')"), { message: "the export dialog" });
    await shot(`06b-export-dialog-${theme}`);
    await js("[...document.querySelectorAll('.dialog button')].find((b) => b.textContent.trim() === 'Cancel')?.click()");
    await click(".tab-home");
    await waitFor(() => js("return !!document.querySelector('.new-button-full')"), { message: "home" });
    await shot(`07-home-list-${theme}`);
    await click(".doc-entry-title");
    await waitFor(() => js("return !!document.querySelector('.tessel-editor')"), { message: "the document again", timeout: 15000 });
  }
  await driver.get("app://localhost/doc/doesnotexist");
  await waitFor(() => js("return !!document.querySelector('.editor-page-state')"), { message: "the not-found page", timeout: 15000 }).catch(() => {});
  await shot("08-document-not-found");
} finally {
  await app.quit();
}
console.log(`screens in ${out}`);
