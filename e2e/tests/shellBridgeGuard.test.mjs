import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const opener = join(repoRoot, "e2e/support/record-open.sh");

// A page from elsewhere that goes straight for the bridge: through the marker if it
// has one, through the message handler if it can see it, and reports what it found.
const HOSTILE = `<!doctype html><script>
(async () => {
  const q = new URLSearchParams(location.search);
  const report = (what) => fetch("/report?who=" + q.get("who") + "&what=" + encodeURIComponent(what));
  const write = { cmd: "builtin:fs.writeTextFile", args: { path: q.get("home") + "/pwned-" + q.get("who") + ".txt", contents: "pwned" } };
  report("loaded");
  if (window.__TESSEL__) { report("marker"); try { await window.__TESSEL__.invoke(write.cmd, write.args); } catch (e) {} }
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessel;
  if (h) {
    report("handler");
    try { await h.postMessage(JSON.stringify(write)); } catch (e) {}
    try { await h.postMessage({ origin: "app://localhost", body: JSON.stringify(write) }); } catch (e) {}
  }
})();
</script>`;

describe("the bridge belongs to the app's own pages", { timeout: 150000 }, () => {
  let app;
  let log;
  let server;
  let base;
  const requests = [];
  const opened = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  const pwned = () => readdirSync(app.home).filter((n) => n.startsWith("pwned"));

  before(async () => {
    server = createServer((req, res) => {
      requests.push(req.url);
      res.setHeader("content-type", "text/html");
      res.end(req.url.startsWith("/hostile") ? HOSTILE : "");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    base = `http://127.0.0.1:${server.address().port}`;
    log = join(mkdtempSync(join(tmpdir(), "tessel-open-")), "opened.txt");
    app = await launchApp({ env: { TESSEL_OPENER: opener, TESSEL_OPEN_LOG: log } });
    await app.driver.get("app://localhost/index.html");
  });
  after(async () => {
    await app?.quit();
    server?.close();
  });

  it("a foreign page in a frame, or in the main frame never loads nor reaches the bridge", async () => {
    const { driver, home } = app;
    const page = (who) => `${base}/hostile?who=${who}&home=${encodeURIComponent(home)}`;
    await driver.executeScript(
      `for (const [src, id] of arguments[0]) { const f = document.createElement("iframe"); f.id = id; f.src = src; document.body.appendChild(f); }`,
      [
        [page("iframe"), "foreign"],
        ["data:text/html,<script>parent.postMessage(1, '*')</script>", "data"],
      ],
    );
    await new Promise((r) => setTimeout(r, 2000));
    assert.deepEqual(requests, []);
    assert.deepEqual(pwned(), []);
    await driver.executeScript("location.href = arguments[0]", page("main"));
    // An http address the main frame is sent to leaves for the system browser, and the
    // window stays where it was. A frame's address is refused by the content policy
    // before any navigation: it is not a link the user chose, so no browser opens for it.
    await waitFor(() => opened().length >= 1, { timeout: 15000, message: "the refused address at the opener" });
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(opened(), [page("main")]);
    assert.equal(await driver.executeScript("return location.href"), "app://localhost/index.html");
    assert.deepEqual(requests, []);
    assert.deepEqual(pwned(), []);
    assert.deepEqual(await invokeFromPage(driver, "builtin:app.getName"), { ok: true, value: "Tessel Docs" });
    // Our own page has the marker, but not the message handler behind it.
    assert.deepEqual(
      await driver.executeScript(
        "return [typeof window.__TESSEL__, typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tessel)]",
      ),
      ["object", "undefined"],
    );
  });

  it("a long link, malformed messages and a dot-file write are refused or handled without a crash", async () => {
    const { driver, home } = app;
    const long = "https://example.com/" + "a".repeat(30000);
    assert.deepEqual(await invokeFromPage(driver, "builtin:shell.open", { url: long }), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "open_url", { url: long + "b" }), { ok: true, value: null });
    await waitFor(() => opened().includes(long + "b"), { message: "the long links at the opener" });
    assert.ok(opened().includes(long));
    assert.deepEqual(await invokeFromPage(driver, "open_url", { url: "file:///etc/passwd" }), {
      ok: false,
      error: "Failed to open URL: only http, https and mailto addresses are opened",
    });

    for (const name of [".bashrc", ".profile"]) {
      const r = await invokeFromPage(driver, "builtin:fs.writeTextFile", { path: join(home, name), contents: "evil" });
      assert.deepEqual(r, { ok: false, error: `Path not allowed by the file write scope: ${join(home, name)} names a hidden file` });
      assert.equal(existsSync(join(home, name)), false);
    }
    assert.deepEqual(await invokeFromPage(driver, "builtin:fs.writeTextFile", { path: join(home, "notes.md"), contents: "kept" }), { ok: true, value: null });
    assert.equal(readFileSync(join(home, "notes.md"), "utf8"), "kept");

    assert.deepEqual(await invokeFromPage(driver, "builtin:dialog.open", { directory: "yes" }), {
      ok: false,
      error: 'invalid args `directory` for command `dialog.open`: invalid type: string "yes", expected a boolean',
    });
    const deep = await driver.executeAsyncScript(`const done = arguments[0];
      let v = 1; for (let i = 0; i < 5000; i++) v = [v];
      window.__TESSEL__.invoke("builtin:event.emit", { event: "deep", payload: v }).then((x) => done("resolved"), (e) => done(e));`);
    assert.equal(deep, "malformed bridge message: JSON nested deeper than 128 levels");
    assert.deepEqual(await invokeFromPage(driver, "builtin:app.getVersion"), { ok: true, value: "0.1.19" });
  });
});
