// Switching tabs in the real app (local space) keeps each document's editor alive:
// the same editor comes back with its caret, scroll offset and undo history, the
// hidden one takes no keys, and a closed tab's editor goes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { js, keys, path, type } from "../support/ui.mjs";

const inTitle = "const v = window.editorView; return !!v && v.hasFocus() && v.state.selection.$from.parent.type.name === 'title'";
const tabButton = (i) => `document.querySelectorAll(".tab-list [role=listitem] .tab-open")[${i}].click()`;
const shownText = () => `return document.querySelector(".doc-page-slot:not([data-hidden]) .tessel-editor")?.textContent ?? null`;

describe("tab switching", { timeout: 175000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  it("brings back the same editor with its caret, scroll and undo history", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return !!document.querySelector('button[aria-label=\"Create new file\"]')"), { message: "tab bar", timeout: 20000 });

    // First document: a title, a line, and enough blocks to scroll.
    keys(app, "ctrl+equal");
    await waitFor(() => js(app, inTitle), { message: "the caret in the first title", timeout: 20000 });
    type(app, "First");
    keys(app, "Return");
    type(app, "alpha");
    await waitFor(() => js(app, "return window.editorView?.state.doc.textContent.includes('alpha')"), { message: "the typed line", timeout: 20000 });
    // Apart from the typing in time, so that undo takes the two back one at a time.
    await new Promise((r) => setTimeout(r, 1000));
    await js(
      app,
      `
      const v = window.editorView, s = v.state.schema, blocks = [];
      for (let i = 0; i < 300; i++) blocks.push(s.nodes.paragraph.create(null, s.text("Filler " + i)));
      const end = v.state.doc.content.size;
      v.dispatch(v.state.tr.insert(end, v.state.doc.content.constructor.from(blocks)));
      // The caret back after "alpha", the column scrolled part of the way down.
      let at = null;
      v.state.doc.descendants((n, p) => { if (at === null && n.isText && n.text.includes("alpha")) at = p + n.text.indexOf("alpha") + 5; });
      v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.near(v.state.doc.resolve(at))));
      v.focus();
      document.querySelector(".editor-column").scrollTop = 2000;
      document.querySelector(".editor-column").dispatchEvent(new Event("scroll"));
      window.__firstEditor = v.dom;`,
    );
    const firstPath = await path(app);
    const firstScroll = await js(app, "return document.querySelector('.editor-column').scrollTop");
    assert.ok(firstScroll > 500, `the column scrolled (${firstScroll})`);

    // Second document.
    keys(app, "ctrl+equal");
    await waitFor(async () => (await path(app)) !== firstPath, { message: "the second document", timeout: 20000 });
    await waitFor(() => js(app, inTitle), { message: "the caret in the second title", timeout: 20000 });
    type(app, "Second");
    await waitFor(() => js(app, shownText()).then((t) => t === "Second"), { message: "the second title", timeout: 20000 });
    // The first one's page is still there, hidden, and took none of these keys.
    assert.equal(await js(app, "return document.querySelectorAll('.doc-page-slot[data-hidden]').length"), 1);
    assert.equal(await js(app, "return window.__firstEditor.isConnected && !window.__firstEditor.textContent.includes('Second')"), true);

    // Back to the first tab: the same editor, its caret after "alpha", its scroll offset.
    await js(app, tabButton(0));
    await waitFor(async () => (await path(app)) === firstPath, { message: "the first document again", timeout: 20000 });
    await waitFor(() => js(app, "return window.editorView?.dom === window.__firstEditor && window.editorView.hasFocus()"), {
      message: "the first editor, focused",
      timeout: 20000,
    });
    const back = await js(
      app,
      `
      const v = window.editorView, sel = v.state.selection;
      return { before: v.state.doc.textBetween(Math.max(0, sel.from - 5), sel.from), scroll: document.querySelector(".doc-page-slot:not([data-hidden]) .editor-column").scrollTop };`,
    );
    assert.equal(back.before, "alpha");
    assert.equal(back.scroll, firstScroll);

    // Typing goes on where it was, and undo walks back through what was done before the switch.
    type(app, "beta");
    await waitFor(() => js(app, "return window.editorView.state.doc.textContent.includes('alphabeta')"), {
      message: "typing at the kept caret",
      timeout: 10000,
    });
    // The new typing may take more than one undo step; then the edit made before the switch is next.
    const text = () => js(app, "return window.editorView.state.doc.textContent");
    for (let i = 0; i < 4 && (await text()).includes("alphab"); i++) {
      keys(app, "ctrl+z");
      await new Promise((r) => setTimeout(r, 500));
    }
    assert.match(await text(), /alphaFiller 0/);
    keys(app, "ctrl+z");
    await waitFor(async () => !(await text()).includes("Filler"), { message: "undo of the edit made before the switch", timeout: 10000 });
    assert.match(await text(), /alpha/);

    // Closing the hidden second tab removes its page.
    await js(app, `document.querySelectorAll(".tab-list [role=listitem] .tab-close")[1].click()`);
    await waitFor(() => js(app, "return document.querySelectorAll('.doc-page-slot').length === 1"), { message: "the closed tab's page gone", timeout: 10000 });
    assert.equal(await path(app), firstPath);
  });
});
