// Screenshots of the editor in the real window, for looking at it by hand:
//   node e2e/support/editorScreens.mjs <out-dir>
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "../lib/app.mjs";

const out = process.argv[2] ?? "/tmp";
// takeScreenshot needs WebKit's compositing mode on.
const app = await launchApp({ env: { WEBKIT_DISABLE_COMPOSITING_MODE: "0", GSK_RENDERER: "cairo" } });
const { driver, display } = app;
const xdo = (...args) =>
  execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } })
    .toString()
    .trim();
const shot = async (name) => writeFileSync(join(out, `${name}.png`), await driver.takeScreenshot(), "base64");
try {
  await driver.get("app://localhost/editor.html");
  await waitFor(() => driver.executeScript("return !!document.querySelector('.tessel-editor')"), { message: "editor" });
  await driver.executeScript("document.querySelector('.tessel-editor').focus()");
  const win = xdo("search", "--onlyvisible", "--class", "tessel").split("\n").pop();
  xdo("windowfocus", "--sync", win);
  xdo("type", "--delay", "15", "--", "Quarterly plan");
  xdo("key", "Tab");
  xdo("type", "--delay", "15", "--", "## Goals ");
  xdo("key", "Return");
  xdo("type", "--delay", "15", "--", "We ship the **editor** this week -> then the _chat_ panel.");
  xdo("key", "Return");
  xdo("type", "--delay", "15", "--", "- write tests");
  xdo("key", "Return");
  xdo("type", "--delay", "15", "--", "measure speed");
  xdo("key", "Return", "Return");
  xdo("type", "--delay", "15", "--", "```");
  xdo("type", "--delay", "15", "--", "const x = 1; // fast");
  await new Promise((r) => setTimeout(r, 500));
  await shot("editor-typed");
  xdo("key", "shift+Home");
  await new Promise((r) => setTimeout(r, 300));
  await shot("editor-selection");
  xdo("key", "End", "ctrl+End");
  xdo("key", "Down");
  xdo("key", "slash");
  await new Promise((r) => setTimeout(r, 400));
  await shot("editor-slash");
  xdo("key", "Escape");
  xdo("type", "--delay", "20", "--", " :smi");
  await new Promise((r) => setTimeout(r, 600));
  await shot("editor-emoji-suggest");
  xdo("key", "Escape");
  await driver.executeScript("document.querySelector('.document-emoji-button').click()");
  await new Promise((r) => setTimeout(r, 800));
  await shot("editor-emoji-picker");
  console.log(await driver.executeScript("return document.querySelector('.tessel-editor').innerHTML.slice(0, 1500)"));
} finally {
  await app.quit();
}
