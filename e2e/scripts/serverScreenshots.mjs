// The server setting as a user meets it: the first-run card on the home page (with a refused
// address), and the Server dialog of the profile menu after a choice.
// node e2e/scripts/serverScreenshots.mjs [out-folder]
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchApp, openAppPage, repoRoot, waitFor } from "../lib/app.mjs";
import { clickText, typeInto } from "../support/ui.mjs";

const outDir = process.argv[2] ?? join(repoRoot, "docs", "images");
mkdirSync(outDir, { recursive: true });
const app = await launchApp({ compositing: true, env: { TESSEL_OPENER: "/bin/false" } });
const js = (code, ...args) => app.driver.executeScript(code, ...args);
const shot = async (name) => {
  await new Promise((r) => setTimeout(r, 1500));
  const file = join(outDir, name);
  writeFileSync(file, Buffer.from(await app.driver.takeScreenshot(), "base64"));
  console.log(`screenshot: ${file}`);
};
const FIELD = "[data-testid='server-first-run'] input";
try {
  await openAppPage(app.driver);
  await waitFor(() => js("return !!document.querySelector(arguments[0]) && !document.querySelector(arguments[0]).disabled", FIELD), {
    message: "the card",
    timeout: 30000,
  });
  await typeInto(app, FIELD, "https://me:secret@docs.example.com");
  await clickText(app, "Save", "[data-testid='server-first-run'] button");
  await waitFor(() => js("return !!document.querySelector(\"[data-testid='server-field-error']\")"), { message: "the refusal" });
  await shot("server-first-run.png");
  await js("document.querySelector('.profile-menu .menu-button').click()");
  await waitFor(() => js("return !!document.querySelector('.server-menu-item')"), { message: "the menu" });
  await shot("server-menu.png");
  await js("document.querySelector('.profile-menu .menu-button').click()");

  await typeInto(app, FIELD, "https://docs.example.com");
  await clickText(app, "Save", "[data-testid='server-first-run'] button");
  await waitFor(() => js("return (document.querySelector(\"[data-testid='server-field-notice']\")?.textContent ?? '').includes('Quit and reopen')"), {
    message: "the notice",
  });
  await js("document.querySelector('.profile-menu .menu-button').click()");
  await waitFor(() => js("const b = document.querySelector('.server-menu-item'); if (!b) return false; b.click(); return true;"), { message: "the menu item" });
  await waitFor(() => js("return !!document.querySelector('.server-dialog')"), { message: "the dialog" });
  await shot("server-dialog.png");
} finally {
  await app.quit();
}
