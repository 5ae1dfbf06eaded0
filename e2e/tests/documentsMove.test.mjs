// Moving a document with an image from the local space to the cloud and back, in
// the real app with the stand-in service: text and image survive both moves and
// each source is gone only after its copy exists.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { typeIn, click, clickText, js, keys, localDocumentCount, path } from "../support/ui.mjs";

const API_PORT = 8787;
// A 2x2 red PNG.
const PNG_BASE64 = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEUlEQVR4nGP4z8DAwMDAwAAAD/4B/1AGzmYAAAAASUVORK5CYII=";

const DROP_IMAGE = `
const [base64, done] = arguments;
const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const dt = new DataTransfer();
dt.items.add(new File([bytes], "red.png", { type: "image/png" }));
const target = document.querySelector(".ProseMirror p");
const r = target.getBoundingClientRect();
target.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true, clientX: r.left + 2, clientY: r.top + 2 }));
done(true);`;

const content = (app) =>
  js(
    app,
    `const pm = document.querySelector(".ProseMirror");
    return pm ? { text: pm.innerText, images: [...pm.querySelectorAll("img")].map((i) => ({ src: i.dataset.localSrc || i.getAttribute("src"), loaded: i.complete && i.naturalWidth > 0 })) } : null;`,
  );

describe("moving a document between spaces", { timeout: 180000 }, () => {
  let service;
  let app;
  before(async () => {
    service = await startStandIn({ port: API_PORT, devRoutes: true });
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
    await service?.stop();
  });

  it("keeps text and image from local to cloud and back", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub'"), { message: "the stub user", timeout: 20000 });
    const { token } = await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "mover" }) })).json();
    await js(app, 'window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', token);
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'signed-in' && !!document.querySelector('.new-button-full')"), {
      message: "signed in, local space",
      timeout: 20000,
    });

    await js(app, "document.activeElement?.blur()");
    keys(app, "ctrl+equal");
    await waitFor(async () => /^\/doc\//.test(await path(app)), { message: "a local document" });
    const localId = decodeURIComponent((await path(app)).slice(5));
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror p')"), { message: "the editor", timeout: 15000 });
    await typeIn(app, "title", "Moving day");
    await typeIn(app, "body", "Boxes and tape");
    await app.driver.executeAsyncScript(DROP_IMAGE, PNG_BASE64);
    await waitFor(async () => (await content(app))?.images.some((i) => i.loaded && i.src.startsWith("local://")), {
      message: "the dropped image",
      timeout: 15000,
    });
    await new Promise((r) => setTimeout(r, 1500));

    await click(app, ".doc-toolbar .profile-menu .menu-button");
    await clickText(app, "Move to Cloud", ".menu-item");
    await waitFor(async () => (await path(app)) !== `/doc/${localId}` && /^\/doc\//.test(await path(app)), { message: "the cloud copy", timeout: 30000 });
    const cloudId = decodeURIComponent((await path(app)).slice(5));
    await waitFor(
      async () => {
        const c = await content(app);
        return c && c.text.includes("Moving day") && c.text.includes("Boxes and tape") && c.images.some((i) => i.src.includes(`/images/${cloudId}/`));
      },
      { message: "text and image in the cloud document", timeout: 30000 },
    );
    // Uploaded images are addressed over https on their public host; the stand-in
    // serves the same path over plain http, so the bytes are checked there.
    const imageUrl = (await content(app)).images[0].src;
    const served = await fetch(imageUrl.replace(/^https:/, "http:"));
    assert.equal(served.status, 200);
    assert.equal(Buffer.from(await served.arrayBuffer()).toString("base64"), PNG_BASE64);
    assert.equal(await localDocumentCount(app), 0, "the local source is deleted after the copy");
    const cloudDoc = await fetch(`${service.url}/document/${cloudId}`, { headers: { authorization: `Bearer ${token}` } });
    assert.equal(cloudDoc.status, 200);
    assert.equal((await cloudDoc.json()).title, "Moving day");
    await waitFor(() => js(app, "return [...document.querySelectorAll('.tab-title')].map((t) => t.textContent).join('|') === 'Moving day'"), {
      message: "the tab replaced in place",
    });

    await click(app, ".doc-toolbar .profile-menu .menu-button");
    await clickText(app, "Move to Local", ".menu-item");
    await waitFor(async () => (await path(app)) !== `/doc/${cloudId}`, { message: "the local copy", timeout: 30000 });
    await waitFor(
      async () => {
        const c = await content(app);
        return c && c.text.includes("Moving day") && c.text.includes("Boxes and tape") && c.images.some((i) => i.src === imageUrl);
      },
      { message: "text and image back in the local space", timeout: 30000 },
    );
    assert.equal(await localDocumentCount(app), 1);
    const gone = await fetch(`${service.url}/document/${cloudId}`, { headers: { authorization: `Bearer ${token}` } });
    assert.notEqual(gone.status, 200, "the cloud source is deleted after the copy");
  });
});
