// A cloud document whose content is slow to arrive: its menu must not offer a
// copy or move (made from the still-empty shared document, a move would delete
// the original), nor an export of just its title.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { js } from "../support/ui.mjs";

const Y = createRequire(join(repoRoot, "web/package.json"))("yjs");
// The interface is built against the stand-in's default address.
const API_PORT = 8787;

describe("a document whose content is still loading", { timeout: 170000 }, () => {
  let service;
  let app;
  before(async () => {
    service = await startStandIn({ port: API_PORT, devRoutes: true });
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
    await service?.stop();
  });

  it("offers no copy, move or download until its content is there, and the original survives", async () => {
    const alice = await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "alice" }) })).json();
    const api = async (method, path, body) => {
      const res = await fetch(`${service.url}${path}`, {
        method,
        headers: { "Authorization": `Bearer ${alice.token}`, "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: res.status, data: res.status === 204 ? null : await res.json().catch(() => null) };
    };
    const docId = (await api("POST", "/document")).data.publicID;
    const ydoc = new Y.Doc();
    ydoc.transact(() => {
      const title = new Y.XmlElement("title");
      title.insert(0, [new Y.XmlText("Contract")]);
      const para = new Y.XmlElement("paragraph");
      para.insert(0, [new Y.XmlText("The only copy of this text.")]);
      ydoc.getXmlFragment("prosemirror").insert(0, [title, para]);
    });
    const stored = await api("POST", `/document/${docId}/state-update`, {
      stateVectorAsBase64: Buffer.from(Y.encodeStateVector(ydoc)).toString("base64"),
      updateAsBase64: Buffer.from(Y.encodeStateAsUpdate(ydoc)).toString("base64"),
    });
    assert.equal(stored.status, 200);

    const state = () => js(app, "return document.documentElement.dataset.authState || ''");
    await app.driver.get("app://localhost/index.html");
    await waitFor(async () => (await state()) !== "", { message: "the sign-in state" });
    await js(app, 'localStorage.setItem("tessel-current-space", "cloud")');
    await js(app, 'window.__TESSEL__.__deliver("oauth-token-received", arguments[0])', alice.token);
    await waitFor(async () => (await state()) === "signed-in", { timeout: 15000, message: "the signed-in state" });

    // The content requests never answer, as over a stalled connection; the record does.
    await js(
      app,
      `const real = window.fetch.bind(window);
       window.fetch = (input, init) => /current-content|current-state-vector|state-update/.test(String(input?.url ?? input)) ? new Promise(() => {}) : real(input, init);
       history.pushState({}, "", "/doc/" + arguments[0]);
       dispatchEvent(new PopStateEvent("popstate"));`,
      docId,
    );
    await waitFor(() => js(app, `return !!document.querySelector('button[aria-label="Document menu"]')`), { timeout: 20000, message: "the document menu" });
    await js(app, `document.querySelector('button[aria-label="Document menu"]').click()`);
    await waitFor(() => js(app, `return [...document.querySelectorAll('[role="menuitem"]')].some((b) => b.textContent.includes("Download"))`), {
      message: "the open menu",
    });
    const items = await js(
      app,
      `return [...document.querySelectorAll('[role="menuitem"]')].map((b) => ({ text: b.textContent.trim(), enabled: !b.disabled }))`,
    );
    assert.equal(await js(app, "return !!document.querySelector('.tessel-editor')"), false, "the content is still loading");
    // A user would press what is offered: here, whatever move or copy is enabled.
    for (const label of ["Move to Local", "Copy to Local", "Move to Cloud"]) {
      const pressed = await js(
        app,
        `const b = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === arguments[0] && !b.disabled); if (b) b.click(); return !!b;`,
        label,
      );
      if (pressed) await new Promise((r) => setTimeout(r, 3000));
    }
    const record = await api("GET", `/document/${docId}`);
    assert.equal(record.status, 200);
    assert.notEqual(record.data?.isDeleted, true);
    const content = await api("GET", `/document/${docId}/current-content`);
    const check = new Y.Doc();
    Y.applyUpdate(check, Buffer.from(content.data.contentAsBase64, "base64"));
    assert.ok(check.getXmlFragment("prosemirror").toString().includes("The only copy of this text."));
    assert.deepEqual(
      items.filter((i) => /^(Copy|Move) to|Download/.test(i.text)),
      [{ text: "Download as Markdown", enabled: false }],
    );
  });
});
