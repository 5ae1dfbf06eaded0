// Comment text being written survives its thread's collapse in the real app:
// an edit of a posted comment and a reply, left open while the user presses
// elsewhere in the document, come back when the thread is opened again.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { focusWindow, js, typeIn, xdotool } from "../support/ui.mjs";

const q = (app, selector) => js(app, `return document.querySelector(arguments[0])?.textContent ?? null`, selector);

async function typeIntoEditor(app, selector, text, expected = text) {
  focusWindow(app);
  await js(
    app,
    `const pm = document.querySelector(arguments[0]); pm.focus();
     const r = document.createRange(); r.selectNodeContents(pm); r.collapse(false);
     getSelection().removeAllRanges(); getSelection().addRange(r);`,
    selector,
  );
  xdotool(app, "type", "--delay", "25", text);
  await waitFor(async () => ((await q(app, selector)) ?? "").includes(expected), { message: `"${text}" in ${selector}` });
}

const pressOutside = (app) => js(app, "document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))");

describe("comment drafts", { timeout: 170000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  it("an open edit and a reply being written survive a collapse of their thread", async () => {
    await app.driver.get("app://localhost/");
    await waitFor(() => js(app, `const b = document.querySelector('button[aria-label="Create new document"]'); if (b) b.click(); return !!b;`), {
      message: "the new-document button",
    });
    await waitFor(() => js(app, `return !!document.querySelector(".tessel-editor[contenteditable=true]")`), { timeout: 20000, message: "the editor" });
    await typeIn(app, "paragraph", "Ship in March");

    // A comment on "March", posted.
    await js(
      app,
      `const v = window.editorView; let at = -1;
      v.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("March")) at = p + n.text.indexOf("March"); });
      v.focus(); v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.create(v.state.doc, at, at + 5)));`,
    );
    await waitFor(() => js(app, "const b = document.querySelector('[aria-label=\"Add comment to selection\"]'); if (b) b.click(); return !!b;"), {
      message: "the comment button",
    });
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable .ProseMirror')"), {
      message: "the new comment's editor",
    });
    await typeIntoEditor(app, "[aria-label='Parent Comment'] .ProseMirror", "Too early");
    await js(app, "document.querySelector('[aria-label=\"Post Comment\"]').click()");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Edit Comment\"]')"), { message: "the posted comment" });

    // An edit begun, text added, then a press elsewhere collapses the thread.
    await js(app, "document.querySelector('[aria-label=\"Edit Comment\"]').click()");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable')"), { message: "the edit" });
    await typeIntoEditor(app, "[aria-label='Parent Comment'] .ProseMirror", " for QA", "Too early for QA");
    await pressOutside(app);
    await waitFor(() => js(app, "return !!document.querySelector('.comment-thread.is-collapsed')"), { message: "the collapsed thread" });
    const note = await q(app, ".comment-thread.is-collapsed .comment-draft-note");

    // Opened again: the edit is still open, with the words typed.
    await js(app, "document.querySelector('.comment-thread.is-collapsed').click()");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Parent Comment\"]')"), { message: "the thread reopened" });
    assert.equal(await q(app, "[aria-label='Parent Comment'] .ProseMirror"), "Too early for QA");
    assert.equal(await js(app, "return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable')"), true);
    assert.equal(note, "Unsaved draft");
    await js(app, "document.querySelector('[aria-label=\"Post Comment\"]').click()");
    await waitFor(async () => (await q(app, "[aria-label='Parent Comment'] .comment-body")) === "Too early for QA", { message: "the saved edit" });

    // A reply being written, the thread collapsed and opened again.
    await typeIntoEditor(app, "[aria-label='Reply editor'] .ProseMirror", "QA starts Monday");
    await pressOutside(app);
    await waitFor(() => js(app, "return !!document.querySelector('.comment-thread.is-collapsed .comment-draft-note')"), { message: "the reply draft noted" });
    await js(app, "document.querySelector('.comment-thread.is-collapsed').click()");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Reply editor\"]')"), { message: "the reply box again" });
    assert.equal(await q(app, "[aria-label='Reply editor'] .ProseMirror"), "QA starts Monday");
    assert.equal(await js(app, "return !!document.querySelector('[aria-label=\"Post Reply Comment\"]')"), true);
  });
});
