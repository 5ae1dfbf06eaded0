// The editor in the real window: typing through the X keyboard, an input-method
// composition, Markdown shortcuts, a hostile paste, an image drop and an agent
// edit on the standalone page; then two app instances on one cloud document
// seeing each other's cursor.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { focusWindow } from "../support/ui.mjs";

const API_PORT = 8787;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function keyboard(app) {
  const env = { ...process.env, DISPLAY: app.display };
  const xdo = (...args) => execFileSync("xdotool", args, { env }).toString().trim();
  return {
    // Several apps share the display: focus this one's window.
    focus: () => focusWindow(app),
    type: (text) => xdo("type", "--delay", "25", "--", text),
    key: (...keys) => xdo("key", "--clearmodifiers", ...keys),
  };
}

const html = (driver) => driver.executeScript("return document.querySelector('.tessel-editor').innerHTML");
const blocks = (driver) =>
  driver.executeScript(
    // Top-level blocks, through the wrappers the editor draws them in.
    "return [...document.querySelectorAll('.tessel-editor > :not(.tessel-block-group), .tessel-editor > .tessel-block-group > .tessel-block-group-body > *')].map((e) => e.tagName.toLowerCase() + ':' + e.textContent)",
  );

describe("editor", { timeout: 170000 }, () => {
  const cleanups = [];
  after(async () => {
    for (const c of cleanups.reverse()) await c();
  });

  it("types, composes, converts shortcuts, pastes safely, takes a dropped image and shows an agent edit", async (t) => {
    const app = await launchApp();
    t.after(() => app.quit());
    const { driver } = app;
    await driver.get("app://localhost/editor.html");
    await waitFor(() => driver.executeScript("return !!window.editorView"), { timeout: 20000, message: "the editor" });
    await driver.executeScript("window.editorView.focus()");
    const kb = keyboard(app);
    kb.focus();
    kb.type("My notes");
    kb.key("Tab");
    kb.type("## Plan ");
    kb.key("Return");
    kb.type("Ship **this** -- now");
    kb.key("Return");
    kb.type("- one");
    await waitFor(async () => (await blocks(driver)).length >= 4, { message: "the typed blocks" });
    await sleep(300);
    const typed = await blocks(driver);
    assert.equal(typed[0], "h1:My notes");
    assert.match(typed[1], /^h3:.*Plan $/);
    // The typed space goes with the hyphens: the dash stands closed up to the next word.
    assert.equal(typed[2], "p:Ship this —now");
    assert.equal(typed[3], "ul:one");
    assert.match(await html(driver), /<strong>this<\/strong>/);

    // A composition: shortcuts stay off while it runs, and WebKit's Enter that
    // follows compositionend does not split the block.
    const composed = await driver.executeScript(`
      const view = window.editorView;
      const { state } = view;
      const end = state.doc.content.size;
      view.dispatch(state.tr.insert(end, state.schema.nodes.paragraph.create()));
      const tr = view.state.tr;
      view.dispatch(tr.setSelection(view.state.selection.constructor.near(view.state.doc.resolve(view.state.doc.content.size - 1))));
      view.focus();
      const dom = view.dom;
      dom.dispatchEvent(new CompositionEvent("compositionstart", { data: "", bubbles: true }));
      document.execCommand("insertText", false, "## にほん");
      dom.dispatchEvent(new CompositionEvent("compositionend", { data: "## にほん", bubbles: true }));
      dom.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", keyCode: 13, bubbles: true, cancelable: true }));
      return new Promise((r) => setTimeout(() => r(view.state.doc.lastChild.type.name + ":" + view.state.doc.lastChild.textContent + ":" + view.state.doc.childCount), 100));
    `);
    assert.equal(composed.split(":").slice(0, 2).join(":"), "paragraph:## にほん");

    // Hostile HTML: nothing of it runs, and only schema attributes reach the page.
    await driver.executeScript(`
      const dt = new DataTransfer();
      dt.setData("text/html", '<p onmouseover="window.__pwned=1">x<img src="data:," onerror="window.__pwned=2"><a href="javascript:window.__pwned=3">y</a><script>window.__pwned=4</script></p>');
      dt.setData("text/plain", "x");
      window.editorView.dom.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
    `);
    await sleep(500);
    assert.equal(await driver.executeScript("return window.__pwned"), null);
    assert.doesNotMatch(await html(driver), /onerror|onmouseover|javascript:|<script/);

    // A dropped picture lands as an image shown from the local store.
    await driver.executeScript(`
      const canvas = document.createElement("canvas");
      canvas.width = 40; canvas.height = 20;
      canvas.getContext("2d").fillRect(0, 0, 40, 20);
      canvas.toBlob((blob) => {
        const dt = new DataTransfer();
        dt.items.add(new File([blob], "dot.png", { type: "image/png" }));
        const r = window.editorView.dom.getBoundingClientRect();
        window.editorView.dom.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, clientX: r.left + 10, clientY: r.bottom - 5, bubbles: true, cancelable: true }));
      }, "image/png");
    `);
    const img = await waitFor(
      () =>
        driver.executeScript(
          "const i = document.querySelector('.tessel-editor img[data-local-src]'); return i && i.src.startsWith('blob:') && !i.classList.contains('loading') ? i.dataset.localSrc : null",
        ),
      { message: "the dropped image" },
    );
    assert.match(img, /^local:\/\/editor-main\/[0-9a-f-]{36}$/);

    // An agent edit through the open view is tinted, then fades.
    await driver.executeScript(`
      const view = window.editorView;
      const tr = view.state.tr.insertText(" agent words", 3);
      view.dispatch(tr.setMeta("tesselAgentEdit", true));
    `);
    const tint = await waitFor(() => driver.executeScript("const e = document.querySelector('.mcp-highlight'); return e && e.textContent"), {
      message: "the agent highlight",
    });
    assert.match(tint, /agent words/);
    await waitFor(() => driver.executeScript("return !!document.querySelector('.mcp-highlight-fading')"), { message: "the fade" });
    await waitFor(() => driver.executeScript("return !document.querySelector('.mcp-highlight')"), { timeout: 12000, message: "the highlight to go" });
  });

  it("shows each instance's cursor in the other on one cloud document", async () => {
    const service = await startStandIn({ port: API_PORT, devRoutes: true });
    cleanups.push(() => service.stop());
    const signIn = async (user) => (await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user }) })).json()).token;
    const tokenA = await signIn("cursor-a");
    const tokenB = await signIn("cursor-b");
    const created = await (await fetch(`${service.url}/document`, { method: "POST", headers: { Authorization: `Bearer ${tokenA}` } })).json();
    const id = created.publicID;
    // Both may edit: share with everyone.
    await fetch(`${service.url}/document/${id}`, {
      method: "PUT",
      headers: { "Authorization": `Bearer ${tokenA}`, "Content-Type": "application/json" },
      body: JSON.stringify({ viewAccess: "anyone_with_link", editAccess: "anyone_with_link" }),
    });
    const open = async (token) => {
      const app = await launchApp();
      cleanups.push(() => app.quit());
      await app.driver.get("app://localhost/index.html");
      await app.driver.executeScript("localStorage.setItem('velum_auth_token', arguments[0]); localStorage.setItem('tessel-current-space', 'cloud')", token);
      await app.driver.get(`app://localhost/doc/${id}`);
      await app.driver.executeScript(
        "window.__errs = []; addEventListener('error', (e) => __errs.push(e.message)); addEventListener('unhandledrejection', (e) => __errs.push(String(e.reason)));",
      );
      await waitFor(() => app.driver.executeScript("return !!window.editorView && window.editorView.editable"), {
        timeout: 45000,
        message: "the editor",
      }).catch(async (error) => {
        const page = await app.driver.executeScript(
          "return location.href + ' | ' + document.body.innerText.slice(0, 300) + ' | ' + (document.getElementById('root')?.innerHTML.length ?? -1) + ' | ' + (window.__errs || []).join('; ')",
        );
        throw new Error(`${error.message}; page: ${page}`);
      });
      return app;
    };
    const a = await open(tokenA);
    const b = await open(tokenB);
    const place = async (app) => {
      await app.driver.executeScript("window.editorView.focus()");
      const kb = keyboard(app);
      kb.focus();
      kb.type("hi");
    };
    await place(a);
    await waitFor(() => b.driver.executeScript("return document.querySelectorAll('.tessel-editor .remote-cursor').length"), {
      timeout: 20000,
      message: "A's cursor in B",
    });
    await place(b);
    await waitFor(() => a.driver.executeScript("return document.querySelectorAll('.tessel-editor .remote-cursor').length"), {
      timeout: 20000,
      message: "B's cursor in A",
    });
    const label = await a.driver.executeScript("return document.querySelector('.remote-cursor-label').textContent");
    assert.ok(label.length > 0);
  });
});
