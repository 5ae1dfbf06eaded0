// What a screen reader is told, read from WebKit's own accessibility computation
// (WebDriver's computed role and label) in the real app: the editor's fixed texts
// for the document emoji, the selection toolbar, comments, menus and pickers, the
// error page, and the live region that carries the editor's notices.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { launchApp, waitFor } from "../lib/app.mjs";
import { click, js, type } from "../support/ui.mjs";

/** [selector, role, name] rows checked against the engine's accessibility tree. */
async function expectNamed(app, rows) {
  const seen = [];
  for (const [selector] of rows) {
    const els = await app.driver.findElements(By.css(selector));
    if (els.length === 0) {
      seen.push([selector, "missing", ""]);
      continue;
    }
    seen.push([selector, await els[0].getAriaRole(), await els[0].getAccessibleName()]);
  }
  assert.deepEqual(seen, rows);
}

describe("texts given to assistive technology", { timeout: 150000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.quit();
  });

  it("names the editor's controls with their texts and announces its notices", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.new-button-full')"), {
      message: "home",
      timeout: 20000,
    });
    // The logo beside the name is decoration: the link is named by its heading alone.
    await expectNamed(app, [[".dashboard-header a.brand", "link", "Tessel Docs"]]);
    assert.equal(await js(app, "return document.querySelector('.dashboard-header a.brand img').getAttribute('alt')"), "");

    await click(app, ".new-button-full");
    await waitFor(() => js(app, "return !!document.querySelector('.tessel-editor h1')"), { message: "the editor", timeout: 20000 });
    await js(
      app,
      `const v = window.editorView; const t = v.state.tr.insertText("Plan", 1);
      v.dispatch(t.insertText("Ship the importer.", t.doc.child(0).nodeSize + 1));`,
    );
    await expectNamed(app, [
      [".doc-header a.brand", "link", "Tessel Docs home"],
      // A new document starts with an emoji.
      [".document-emoji-button", "button", "Change document emoji"],
    ]);

    // The selection toolbar.
    await js(
      app,
      `const v = window.editorView; let at = -1;
      v.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("importer")) at = p + n.text.indexOf("importer"); });
      v.focus(); v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.create(v.state.doc, at, at + 8)));`,
    );
    await waitFor(() => js(app, "return !!document.querySelector(\"[aria-label='Add comment to selection']\")"), { message: "the selection toolbar" });
    const tool = (label) => [`.selection-tooltip button[title^='${label} (']`, "button", `${label} selection`];
    await expectNamed(app, [
      ...["Bold", "Italic", "Underline", "Strikethrough", "Code", "Highlight"].map(tool),
      [".selection-tooltip button[title^='Add Comment']", "button", "Add comment to selection"],
    ]);

    // A comment: its editor, its buttons, then the posted thread, active and collapsed.
    await click(app, "[aria-label='Add comment to selection']");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Parent Comment\"] .ProseMirror[contenteditable=true]')"), {
      message: "the comment editor",
    });
    await expectNamed(app, [
      ["[aria-label='Parent Comment'] .ProseMirror", "textbox", "Edit comment"],
      ["[aria-label='Post Comment']", "button", "Post Comment"],
      ["[aria-label='Cancel Post Comment']", "button", "Cancel Post Comment"],
    ]);
    await js(app, `document.querySelector('[aria-label="Parent Comment"] .ProseMirror').focus()`);
    type(app, "Can we?");
    await waitFor(() => js(app, "return document.querySelector('[aria-label=\"Parent Comment\"] .ProseMirror')?.textContent === 'Can we?'"), {
      message: "the comment text",
    });
    await click(app, "[aria-label='Post Comment']");
    await waitFor(() => js(app, "return !!document.querySelector('[aria-label=\"Edit Comment\"]')"), { message: "the posted comment" });
    await expectNamed(app, [
      ["article.comment-thread.is-active", "article", "Active comment thread with 0 replies"],
      [".comment-card-parent", "group", "Parent Comment"],
      ["[aria-label='Parent Comment'] [role=textbox]", "textbox", "Comment content"],
      ["[aria-label='Edit Comment']", "button", "Edit Comment"],
      ["[aria-label='Delete Comment']", "button", "Delete Comment"],
      ["[aria-label='Reply editor'] .ProseMirror", "textbox", "Edit comment"],
    ]);
    // Collapsing the thread in place right after these reads ends this WebKit's web process
    // (its accessibility objects for the removed card); a fresh load shows the thread collapsed.
    await app.driver.navigate().refresh();
    await waitFor(() => js(app, "return !!document.querySelector('.comment-thread.is-collapsed')"), { message: "the collapsed thread", timeout: 20000 });
    await expectNamed(app, [[".comment-thread.is-collapsed", "button", "Expand comment thread. No replies"]]);

    // The slash menu's field and the emoji picker's parts.
    // The slash menu opens at the start of a block: an empty paragraph at the end.
    await js(
      app,
      `const v = window.editorView; v.focus();
      let tr = v.state.tr.insert(v.state.doc.content.size, v.state.schema.nodes.paragraph.create());
      v.dispatch(tr.setSelection(v.state.selection.constructor.atEnd(tr.doc)));
      v.someProp("handleKeyDown", (f) => f(v, new KeyboardEvent("keydown", { key: "/" })));`,
    );
    await waitFor(() => js(app, "return !!document.querySelector(\"[aria-label='Insert Node/Mark']\")"), { message: "the slash menu" });
    await expectNamed(app, [["[aria-label='Insert Node/Mark']", "combobox", "Insert Node/Mark"]]);
    // The field tells which item Enter would take: its active descendant is the selected option.
    assert.equal(
      await js(
        app,
        "const f = document.querySelector(\"[aria-label='Insert Node/Mark']\"); return document.getElementById(f.getAttribute('aria-activedescendant'))?.getAttribute('aria-selected')",
      ),
      "true",
    );
    await js(app, "document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
    await click(app, ".document-emoji-button");
    await waitFor(() => js(app, "return !!document.querySelector('.emoji-picker [role=gridcell]')"), { message: "the emoji picker" });
    await expectNamed(app, [
      [".emoji-picker input", "textbox", "Search emoji"],
      [".emoji-picker [role=tablist]", "tablist", "Category"],
      [".emoji-picker [role=grid]", "grid", "Emoji"],
    ]);
    await js(app, "document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");

    // A notice of the editor lands in a polite live region that was there before its text.
    await js(
      app,
      `const dt = new DataTransfer(); dt.items.add(new File(["x"], "a.png", { type: "image/png" }));
      const p = document.querySelector(".tessel-editor p"); const r = p.getBoundingClientRect();
      p.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true, clientX: r.left + 5, clientY: r.top + r.height / 2 }));`,
    );
    await waitFor(() => js(app, "return !!document.querySelector('#editor-toast-host .editor-toast')"), { message: "the notice" });
    await expectNamed(app, [["#editor-toast-host", "status", ""]]);
    assert.equal(await js(app, "return document.querySelector('#editor-toast-host').getAttribute('aria-live')"), "polite");

    // A document the app cannot load (no service answers for an id this device does not hold).
    await app.driver.get("app://localhost/doc/zzzzzzzzzzzzz");
    await waitFor(() => js(app, "return !!document.querySelector('.editor-page-state')"), { message: "the error page", timeout: 15000 });
    await expectNamed(app, [
      [".editor-page-state", "alert", ""],
      [".editor-page-state h1", "heading", "Unexpected Error"],
      [".editor-page-state a", "link", "Go back to dashboard"],
    ]);
    assert.match(await js(app, "return document.querySelector('.editor-page-state').textContent"), /Error Message/);
  });
});
