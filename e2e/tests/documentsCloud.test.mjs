// Two people on one cloud document, each in their own app instance, through the
// cloud service: create, share by invitation, and see each other's avatars.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { waitFor } from "../lib/app.mjs";
import { launchAppOn, startCloudService } from "../lib/cloudService.mjs";
import { typeIn, typeInto, click, clickText, js, keys, path } from "../support/ui.mjs";

async function signIn(app, service, user) {
  await app.driver.get("app://localhost/index.html");
  await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub'"), { message: `${user}: the stub user`, timeout: 20000 });
  const { token } = await service.signIn(user);
  await js(app, 'window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', token);
  await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'signed-in'"), { message: `${user}: signed in`, timeout: 20000 });
  await click(app, "button.space-button[title='Switch to Cloud Space']");
  await waitFor(() => js(app, "return localStorage.getItem('tessel-current-space') === 'cloud'"), { message: `${user}: the cloud space` });
}

const avatars = (app) => js(app, "return [...document.querySelectorAll('.presence-row:not(.dimmed) .presence-avatar')].map((a) => a.textContent)");

describe("a shared cloud document", { timeout: 180000 }, () => {
  let service;
  let alice;
  let bob;
  before(async () => {
    service = await startCloudService();
    alice = await launchAppOn(service, { env: { TESSEL_OPENER: "/bin/false" } });
    bob = await launchAppOn(service, { env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await alice?.quit();
    await bob?.quit();
    await service?.stop();
  });

  it("is created, shared by invitation and shows both viewers in both apps", async () => {
    await signIn(alice, service, "alice");
    await signIn(bob, service, "bob");

    await js(alice, "document.activeElement?.blur()");
    keys(alice, "ctrl+equal");
    await waitFor(async () => /^\/doc\//.test(await path(alice)), { message: "the new cloud document" });
    const docPath = await path(alice);
    await waitFor(() => js(alice, "return !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 20000 });
    await typeIn(alice, "title", "Shared plan");

    await click(alice, "button[aria-label='Share document']");
    await waitFor(() => js(alice, "return !!document.querySelector('.invite-form input')"), { message: "the sharing dialog" });
    await typeInto(alice, ".invite-form input", "Bob@tessel.test");
    await clickText(alice, "Invite", ".invite-form button");
    await waitFor(() => js(alice, "return document.querySelector('.invited-list')?.textContent.includes('Bob@tessel.test')"), { message: "the invited row" });
    // The same address in other letters is already there.
    await typeInto(alice, ".invite-form input", "bob@TESSEL.test");
    await clickText(alice, "Invite", ".invite-form button");
    await waitFor(() => js(alice, "return document.querySelector('.dialog-error')?.textContent === 'This user has already been invited.'"), {
      message: "the duplicate message",
    });
    await clickText(alice, "Close", ".dialog button");

    await bob.driver.get(`app://localhost${docPath}`);
    await waitFor(async () => (await avatars(bob)).length === 2, { message: "two avatars in Bob's app", timeout: 30000 });
    await waitFor(async () => (await avatars(alice)).length === 2, { message: "two avatars in Alice's app", timeout: 30000 });
    assert.deepEqual((await avatars(alice)).sort(), ["A", "B"]);
    assert.deepEqual((await avatars(bob)).sort(), ["A", "B"]);
    // Bob's title also carries Alice's caret and its name label.
    await waitFor(() => js(bob, "return document.querySelector('.ProseMirror h1')?.firstChild?.textContent === 'Shared plan'"), {
      message: "Alice's title in Bob's editor",
      timeout: 15000,
    });
  });
});
