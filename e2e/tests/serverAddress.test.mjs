// Pointing the installed app at a team's server: the user types the address on the
// first-run card, the app keeps it, and after a restart the cloud space is that
// server's (its documents, its sign-in), not the build's default.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, openAppPage, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { click, clickText, js, typeInto } from "../support/ui.mjs";

const FIELD = "[data-testid='server-first-run'] input";
const fieldText = (app, id) =>
  js(app, "return document.querySelector(arguments[0])?.textContent ?? ''", `[data-testid='server-first-run'] [data-testid='${id}']`);

describe("the app pointed at a team's server", { timeout: 180000 }, () => {
  let team;
  let app;
  const home = mkdtempSync(join(tmpdir(), "tessel-home-"));
  before(async () => {
    team = await startStandIn({ port: 0, devRoutes: true });
  });
  after(async () => {
    await app?.quit();
    await team?.stop();
  });

  it("keeps the address typed on the first run and reads its cloud documents from there after a restart", async () => {
    // A document that exists only on the team's server.
    const alice = await team.signIn("alice");
    const auth = { Authorization: `Bearer ${alice.token}` };
    const created = await (await fetch(`${team.url}/document`, { method: "POST", headers: auth })).json();
    const put = await fetch(`${team.url}/document/${created.publicID}`, { method: "PUT", headers: auth, body: JSON.stringify({ title: "Team plan" }) });
    assert.equal(put.status, 200);

    app = await launchApp({ home, env: { TESSEL_OPENER: "/bin/false" } });
    await openAppPage(app.driver);
    const builtIn = await js(app, "return window.__TESSEL_SERVICE_URL__");
    assert.notEqual(builtIn, team.url);
    await waitFor(() => js(app, "return !!document.querySelector(arguments[0]) && !document.querySelector(arguments[0]).disabled", FIELD), {
      message: "the first-run server field",
      timeout: 20000,
    });

    // An address with a password is refused with the reason, and nothing is kept.
    await typeInto(app, FIELD, "http://alice:secret@127.0.0.1:1");
    await clickText(app, "Save", "[data-testid='server-first-run'] button");
    await waitFor(async () => (await fieldText(app, "server-field-error")) === "The address must not contain a user name or password.", {
      message: "the refusal",
    });

    await typeInto(app, FIELD, `${team.url}/`);
    await clickText(app, "Save", "[data-testid='server-first-run'] button");
    await waitFor(async () => (await fieldText(app, "server-field-notice")).includes(`Quit and reopen Tessel Docs to connect to ${team.url}.`), {
      message: "the saved notice",
    });
    const settings = JSON.parse(readFileSync(join(home, ".config/tessel-docs/settings.json"), "utf8"));
    assert.equal(settings.serviceUrl, team.url);
    // This run still talks to the server it started with.
    assert.equal(await js(app, "return window.__TESSEL_SERVICE_URL__"), builtIn);
    await app.quit();

    app = await launchApp({ home, env: { TESSEL_OPENER: "/bin/false" } });
    await openAppPage(app.driver);
    assert.equal(await js(app, "return window.__TESSEL_SERVICE_URL__"), team.url);
    // The page cannot swap the address for another.
    assert.equal(await js(app, "try { window.__TESSEL_SERVICE_URL__ = 'https://evil.example'; } catch {} return window.__TESSEL_SERVICE_URL__"), team.url);
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub'"), { message: "the stub user", timeout: 20000 });
    assert.equal(await js(app, "return !!document.querySelector(\"[data-testid='server-first-run']\")"), false, "no first-run card once a server was chosen");

    // The sign-in goes to the team's server: its token is what the page receives.
    await js(app, 'window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', alice.token);
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'signed-in'"), {
      message: "signed in on the team's server",
      timeout: 20000,
    });
    await click(app, "button.space-button[title='Switch to Cloud Space']");
    await waitFor(() => js(app, "return [...document.querySelectorAll('.doc-entry-title')].some((a) => a.textContent.includes('Team plan'))"), {
      message: "the team server's document in the cloud list",
      timeout: 20000,
    });

    // The space menu shows the server and offers the way back to the default.
    await click(app, ".profile-menu .menu-button");
    await waitFor(() => js(app, "return document.querySelector('.server-menu-host')?.textContent.trim() === arguments[0]", new URL(team.url).host), {
      message: "the server in the menu",
    });
    await click(app, ".server-menu-item");
    await clickText(app, "Use default", ".server-dialog button");
    await waitFor(
      () =>
        js(app, "return document.querySelector(\".server-dialog [data-testid='server-field-notice']\")?.textContent ?? ''").then((t) =>
          t.includes("You are signed out of " + team.url),
        ),
      {
        message: "signed out of the team's server",
      },
    );
    assert.equal(await js(app, "return localStorage.getItem('velum_auth_token')"), null);
    const after = JSON.parse(readFileSync(join(home, ".config/tessel-docs/settings.json"), "utf8"));
    assert.equal(after.serviceUrl, undefined);
  });
});
