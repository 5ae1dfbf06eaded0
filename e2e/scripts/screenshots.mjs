// Screenshots of the documents interface in the real app, for looking at the
// screens while building them: node e2e/scripts/screenshots.mjs [out-dir]
// Starts the stand-in service on its default port and a fresh app profile.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";

const out = process.argv[2] ?? "/tmp/tessel-screens";
mkdirSync(out, { recursive: true });
const service = await startStandIn({ port: 8787 }).catch(() => null);
const app = await launchApp({ compositing: true });
const { driver } = app;
const shot = async (name) => writeFileSync(join(out, `${name}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
const js = (code, ...args) => driver.executeScript(code, ...args);
const click = (selector) => js(`document.querySelector(arguments[0]).click()`, selector);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  await driver.get("app://localhost/index.html");
  await waitFor(() => js("return !!document.querySelector('.new-button-full')"), { message: "the dashboard", timeout: 20000 });
  await sleep(1000);
  await shot("01-dashboard-empty");
  for (let i = 0; i < 4; i++) {
    await click(".new-button-full");
    await waitFor(() => js("return location.pathname.startsWith('/doc/')"), { message: "the new document" });
    await sleep(400);
    await click(".tab-home");
    await waitFor(() => js("return !!document.querySelector('.new-button-full')"), { message: "home" });
  }
  await sleep(500);
  await shot("02-dashboard-list");
  await click(".profile-menu .menu-button");
  await sleep(200);
  await shot("03-profile-menu");
  await click(".profile-menu .menu-button");
  await click(".doc-entry-title");
  await waitFor(() => js("return !!document.querySelector('.doc-header')"), { message: "document page" });
  await sleep(800);
  await shot("04-document");
  await click(".doc-toolbar .profile-menu .menu-button");
  await sleep(200);
  await shot("05-document-menu");
  await click(".tab-recent > button");
  await sleep(200);
  await shot("06-recent-files");
} finally {
  await app.quit();
  await service?.stop();
}
console.log(`screens in ${out}`);
