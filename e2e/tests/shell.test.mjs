import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, waitFor } from "../lib/app.mjs";

const ORIGIN = "app://localhost";

describe("desktop shell", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
  });

  it("serves the application page with the bridge marker defined before page scripts", async () => {
    const { driver } = app;
    await driver.get(`${ORIGIN}/index.html`);
    // WebDriver's load can return before the entry module has run.
    await waitFor(() => driver.executeScript("return typeof window.changeThemeColor === 'function'"), {
      message: "the entry module",
    });
    const info = await driver.executeScript(
      `return { title: document.title, origin: location.origin, bridge: typeof window.__TESSEL__,
                invoke: typeof window.__TESSEL__?.invoke, listen: typeof window.__TESSEL__?.listen,
                desktop: document.body.classList.contains("desktop-native-app"),
                root: !!document.getElementById("root") }`,
    );
    assert.deepEqual(info, {
      title: "Tessel Docs",
      origin: ORIGIN,
      bridge: "object",
      invoke: "function",
      listen: "function",
      desktop: true,
      root: true,
    });
    // The start page is the home route, not "page not found".
    const heading = await waitFor(() => driver.executeScript("return document.querySelector('h1')?.textContent"), {
      message: "the home page",
    });
    assert.equal(heading, "Tessel Docs");
  });

  it("answers a document route with the application page after three fallbacks", async () => {
    const { driver } = app;
    const before = app.stderr().length;
    await driver.get(`${ORIGIN}/doc/abc123`);
    assert.equal(await driver.executeScript("return document.title"), "Tessel Docs");
    const diag = await waitFor(
      () => {
        const lines = app
          .stderr()
          .slice(before)
          .split("\n")
          .filter((l) => l.startsWith("Asset `"));
        return lines.length >= 3 ? lines : null;
      },
      { message: "fallback diagnostics" },
    );
    assert.deepEqual(diag.slice(0, 3), [
      "Asset `doc/abc123` not found; fallback to doc/abc123.html",
      "Asset `doc/abc123.html` not found; fallback to doc/abc123/index.html",
      "Asset `doc/abc123/index.html` not found; fallback to index.html",
    ]);
  });

  it("forces light with darkmode=false and dark with darkmode=true", async () => {
    const { driver } = app;
    await driver.get(`${ORIGIN}/index.html?darkmode=false`);
    assert.equal(await driver.executeScript("return document.documentElement.classList.contains('dark')"), false);
    await driver.get(`${ORIGIN}/index.html?darkmode=true`);
    assert.equal(await driver.executeScript("return document.documentElement.classList.contains('dark')"), true);
  });

  it("round-trips commands and rejects with the exact texts", async () => {
    const { driver } = app;
    await driver.get(`${ORIGIN}/index.html`);
    assert.deepEqual(await invokeFromPage(driver, "clear_code_verifier"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "get_code_verifier"), { ok: false, error: "No code verifier found" });
    assert.deepEqual(await invokeFromPage(driver, "no_such_command"), {
      ok: false,
      error: "command no_such_command not found",
    });
    assert.deepEqual(await invokeFromPage(driver, "open_url", {}), {
      ok: false,
      error: "invalid args `url` for command `open_url`: command open_url missing required key url",
    });
    const opened = await invokeFromPage(driver, "open_url", { url: "https://example.com" });
    assert.equal(opened.ok, false);
    assert.match(opened.error, /^Failed to open URL: /);
  });

  it("offers the allowed built-in facilities and refuses the others by name", async () => {
    const { driver } = app;
    assert.deepEqual(await invokeFromPage(driver, "builtin:app.getName"), { ok: true, value: "Tessel Docs" });
    assert.deepEqual(await invokeFromPage(driver, "builtin:app.getVersion"), { ok: true, value: "0.1.19" });
    assert.deepEqual(await invokeFromPage(driver, "builtin:window.title"), { ok: true, value: "" });
    const size = await invokeFromPage(driver, "builtin:window.innerSize");
    assert.equal(size.ok, true);
    for (const refused of ["fs.readTextFile", "dialog.confirm", "shell.execute", "app.hide", "window.setTitle"]) {
      assert.deepEqual(await invokeFromPage(driver, `builtin:${refused}`), {
        ok: false,
        error: `${refused} is not allowed by the shell`,
      });
    }
    const outside = await invokeFromPage(driver, "builtin:fs.writeTextFile", { path: "/etc/tessel-test", contents: "x" });
    assert.equal(outside.ok, false);
    assert.match(outside.error, /not allowed by the file write scope/);
    const inside = await invokeFromPage(driver, "builtin:fs.writeTextFile", { path: `${app.home}/note.md`, contents: "hi" });
    assert.deepEqual(inside, { ok: true, value: null });
    const events = await driver.executeAsyncScript(
      `const done = arguments[0];
       const off = window.__TESSEL__.listen("e2e-ping", (e) => { off(); done(e.payload); });
       window.__TESSEL__.emit("e2e-ping", { n: 1 });`,
    );
    assert.deepEqual(events, { n: 1 });
  });
});
