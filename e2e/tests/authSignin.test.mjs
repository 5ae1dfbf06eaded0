import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { waitFor } from "../lib/app.mjs";
import { launchAppOn, startCloudService } from "../lib/cloudService.mjs";

const authState = (driver) => driver.executeScript("return document.documentElement.dataset.authState || ''");

describe("desktop sign-in through the cloud service", { timeout: 120000 }, () => {
  let app;
  let service;
  before(async () => {
    service = await startCloudService();
    app = await launchAppOn(service);
  });
  after(async () => {
    await app?.quit();
    await service?.stop();
  });

  it("runs with the stub user until the token event, then reloads signed in", async () => {
    const { driver } = app;
    await driver.get("app://localhost/index.html");
    await waitFor(async () => (await authState(driver)) === "stub", { message: "the stub user" });

    const { token } = await service.signIn("e2e-auth");
    await driver.executeScript("window.__beforeToken = true");
    // Exactly what the shell evaluates when it emits the event to the page.
    await driver.executeScript('window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', token);

    await waitFor(async () => await driver.executeScript("return window.__beforeToken === undefined && document.readyState === 'complete'"), {
      message: "the page to reload",
    });
    // "signed-in" only follows a 200 answer of /auth/me with the user's profile.
    await waitFor(async () => (await authState(driver)) === "signed-in", { message: "the signed-in state" });
    // The token lives in the shell (the keyring), never in web storage.
    assert.equal(await driver.executeScript('return localStorage.getItem("velum_auth_token")'), null);
    assert.equal(await driver.executeScript("return JSON.stringify([{ ...localStorage }, { ...sessionStorage }]).includes(arguments[0])", token), false);
  });
});
