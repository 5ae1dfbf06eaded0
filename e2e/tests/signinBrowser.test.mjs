import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { invokeFromPage, launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { homeFor, startCloudService } from "../lib/cloudService.mjs";

const fakeBrowser = join(repoRoot, "e2e/support/fakeBrowser.mjs");

describe("browser sign-in through the cloud service's page", { timeout: 150000 }, () => {
  let app;
  let service;
  let browserLog;

  before(async () => {
    service = await startCloudService();
    browserLog = join(mkdtempSync(join(tmpdir(), "tessel-signin-")), "browser.jsonl");
    // The shell signs in only at the server the app runs with: this service's free port.
    app = await launchApp({
      home: homeFor(service.url),
      env: {
        TESSEL_OPENER: fakeBrowser,
        TESSEL_FAKE_BROWSER_LOG: browserLog,
        TESSEL_FAKE_BROWSER_USER: "signin-e2e",
        TESSEL_FAKE_BROWSER_FORGE: "1",
      },
    });
  });
  after(async () => {
    await app?.quit();
    await service?.stop();
  });

  it("delivers the service's token, and only its, to the page and keeps the verifier until cleared", async () => {
    const { driver } = app;
    await driver.get("app://localhost/index.html");
    // The interface reloads the page when the token arrives; session storage survives that.
    await driver.executeScript(`
      sessionStorage.removeItem("e2e-oauth-tokens");
      window.__TESSEL__.listen("oauth-token-received", (e) => {
        const got = JSON.parse(sessionStorage.getItem("e2e-oauth-tokens") || "[]");
        got.push(e.payload);
        sessionStorage.setItem("e2e-oauth-tokens", JSON.stringify(got));
      });`);

    // The browser stays in the foreground until it has reached the callback, so the
    // token arrives (and the interface reloads the page) before the command answers:
    // start the flow without waiting for its answer.
    await driver.executeScript('window.__TESSEL__.invoke("start_oauth_flow", arguments[0])', { apiUrl: service.url });
    const tokens = await waitFor(
      async () => {
        const got = JSON.parse((await driver.executeScript(`return sessionStorage.getItem("e2e-oauth-tokens")`)) || "[]");
        return got.length > 0 ? got : null;
      },
      { timeout: 30000, message: "oauth-token-received" },
    );
    assert.equal(tokens.length, 1);
    const [token] = tokens;

    // The token is a live session of the service for the user the browser signed in as.
    const me = await fetch(`${service.url}/auth/me`, { headers: { authorization: `Bearer ${token}` } });
    assert.equal(me.status, 200);
    assert.equal((await me.json()).profile.email, "signin-e2e@tessel.test");

    const steps = readFileSync(browserLog, "utf8")
      .trim()
      .split("\n")
      .map((l) => JSON.parse(l));
    const signedIn = steps.find((s) => s.step === "signed-in");
    const port = Number(/^http:\/\/127\.0\.0\.1:(\d+)\/callback\/[A-Za-z0-9_-]{43}$/.exec(signedIn.query.redirect_uri)?.[1]);
    assert.ok(port >= 49152 && port < 65535, signedIn.query.redirect_uri);
    assert.equal(signedIn.query.code_challenge_method, "S256");
    assert.deepEqual(
      steps.find((s) => s.step === "callback"),
      {
        step: "callback",
        status: 200,
        title: "Authentication Successful",
        contentType: "text/html; charset=utf-8",
      },
    );
    // Requests any web page could send to the port carry no nonce, or come as a POST:
    // none of them signs the app in.
    assert.deepEqual(
      steps.filter((s) => s.step === "forged").map((s) => [s.method, s.path.replace(/[A-Za-z0-9_-]{43}$/, "NONCE"), s.status]),
      [
        ["GET", "/callback", 404],
        ["GET", "/callback/guessed-nonce", 404],
        ["POST", "/callback/NONCE", 405],
      ],
    );

    const verifier = await invokeFromPage(driver, "get_code_verifier");
    assert.equal(verifier.ok, true);
    assert.match(verifier.value, /^[A-Za-z0-9]{128}$/);
    assert.equal(createHash("sha256").update(verifier.value).digest("base64url"), signedIn.query.code_challenge);
    assert.deepEqual(await invokeFromPage(driver, "clear_code_verifier"), { ok: true, value: null });
    assert.deepEqual(await invokeFromPage(driver, "get_code_verifier"), { ok: false, error: "No code verifier found" });

    // The callback line is logged, but never with the session token in it.
    const output = app.stdout() + app.stderr();
    assert.ok(!output.includes(token), "the token must not reach the logs");
    assert.match(output, /^Received OAuth callback: \/callback\/[A-Za-z0-9_-]{43}\?token=\[REDACTED\]$/m);
    assert.match(output, /^OAuth server completed successfully$/m);
  });
});
