import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const opener = join(repoRoot, "e2e/support/record-open.sh");

describe("external links", { timeout: 120000 }, () => {
  let app;
  let log;
  const opened = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);

  before(async () => {
    log = join(mkdtempSync(join(tmpdir(), "tessel-open-")), "opened.txt");
    app = await launchApp({ env: { TESSEL_OPENER: opener, TESSEL_OPEN_LOG: log } });
    await app.driver.get("app://localhost/index.html");
  });
  after(async () => {
    await app?.quit();
  });

  it("hands a _blank external anchor to the system opener and stays on the page", async () => {
    const { driver } = app;
    await driver.executeScript(`
      for (const [id, href, target] of [["ext", "https://example.com/a?b=1", "_blank"],
                                        ["mail", "mailto:someone@example.com", "_blank"],
                                        ["inner", "https://example.com/same-window", ""]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; if (target) a.target = target;
        a.innerHTML = "<span>" + id + "</span>";
        document.body.appendChild(a);
      }
      document.getElementById("inner").addEventListener("click", (e) => e.preventDefault());`);
    await driver.executeScript("document.querySelector('#ext span').click()");
    await driver.executeScript("document.getElementById('mail').click()");
    await driver.executeScript("document.getElementById('inner').click()");
    await waitFor(() => opened().length >= 2, { message: "the opener to run twice" });
    assert.deepEqual(opened(), ["https://example.com/a?b=1", "mailto:someone@example.com"]);
    assert.equal(await driver.executeScript("return location.href"), "app://localhost/index.html");
  });

  it("open_url passes any address as one argument, without a shell", async () => {
    const before = opened().length;
    const tricky = "https://example.com/x; touch /tmp/tessel-pwned $(id)";
    assert.deepEqual(await invokeFromPage(app.driver, "open_url", { url: tricky }), { ok: true, value: null });
    assert.deepEqual(opened().slice(before), [tricky]);
    assert.equal(readFileSync(`${log}.argc`, "utf8").trim().split("\n").pop(), "1");
    assert.equal(existsSync("/tmp/tessel-pwned"), false);
  });
});
