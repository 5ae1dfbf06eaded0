import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, waitFor } from "../lib/app.mjs";

// A real key press on the X display, so it goes through GTK's accelerators.
function pressKeys(app, keys) {
  const env = { ...process.env, DISPLAY: app.display };
  const found = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(app.appPid())], { env, encoding: "utf8" });
  const win = found.stdout.trim().split("\n").filter(Boolean).pop();
  assert.ok(win, `no window found for the app: ${found.stderr}`);
  spawnSync("xdotool", ["windowfocus", "--sync", win], { env });
  const r = spawnSync("xdotool", ["key", "--clearmodifiers", keys], { env, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr);
}

describe("reload", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/true" } });
  });
  after(async () => {
    await app?.quit();
  });

  it("Ctrl+R reloads the page while the shell keeps its state", async () => {
    const { driver } = app;
    await driver.get("app://localhost/index.html");
    // The sign-in goes only to the server the app runs with (nothing needs to listen there).
    const apiUrl = await driver.executeScript("return window.__TESSEL_SERVICE_URL__");
    const redirect = await invokeFromPage(driver, "start_oauth_flow", { apiUrl });
    assert.equal(redirect.ok, true, redirect.error);
    const verifier = await invokeFromPage(driver, "get_code_verifier");
    assert.equal(verifier.ok, true);
    await driver.executeScript("window.__pageMarker = 42");

    pressKeys(app, "ctrl+r");
    await waitFor(async () => await driver.executeScript("return window.__pageMarker === undefined && document.readyState === 'complete'"), {
      message: "the page to reload",
    });
    assert.equal(await driver.executeScript("return location.href"), "app://localhost/index.html");
    // Shell state outlives the page.
    assert.deepEqual(await invokeFromPage(driver, "get_code_verifier"), verifier);
  });
});
