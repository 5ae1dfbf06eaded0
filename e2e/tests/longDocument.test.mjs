// A long document in the real window: the editor keeps far parts of it out of
// the page, so what a writer sees and reaches must not depend on that. Scrolling
// anywhere shows text, the keys reach every block (arrows across wrappers,
// Ctrl+End, a selection to the end), a heading folds and unfolds the whole
// document, and a press in the text adds nothing at the far end.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { keys, type } from "../support/ui.mjs";

const BLOCKS = 3000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the page shows down the middle of the scrolled area: the first words of the block at each point.
const SEEN = `
  const v = window.editorView;
  let sc = v.dom.parentElement;
  while (sc && !/(auto|scroll)/.test(getComputedStyle(sc).overflowY)) sc = sc.parentElement;
  sc = sc || document.scrollingElement;
  const r = sc.getBoundingClientRect();
  const out = [];
  for (let y = Math.max(r.top, 0) + 60; y < Math.min(r.bottom, innerHeight) - 60; y += 50) {
    const el = document.elementFromPoint(r.left + r.width / 2, y);
    const block = el && el.closest(".tessel-block-group-body > *");
    out.push(block ? block.textContent.slice(0, 14) : null);
  }
  return out;`;

describe("a long document", { timeout: 170000 }, () => {
  it("shows every part it is scrolled to and takes the keys anywhere in it", async (t) => {
    const app = await launchApp();
    t.after(() => app.quit());
    const js = (code, ...args) => app.driver.executeScript(code, ...args);
    await app.driver.get("app://localhost/editor.html");
    await waitFor(() => js("return !!window.editorView"), { timeout: 20000, message: "the editor" });
    await js(
      `const v = window.editorView, s = v.state.schema, blocks = [];
       blocks.push(s.nodes.heading.create({ level: 1, publicId: "all" }, s.text("Everything")));
       for (let i = 1; i < arguments[0]; i++)
         blocks.push(i % 40 === 0
           ? s.nodes.heading.create({ level: 2 }, s.text("Heading " + i))
           : s.nodes.paragraph.create(null, s.text("Block " + i + " says enough words to wrap across the column at least once.")));
       v.dispatch(v.state.tr.replaceWith(0, v.state.doc.content.size, blocks));`,
      BLOCKS,
    );
    // Far parts are out of the page: the document is not drawn whole.
    await waitFor(() => js("return document.querySelectorAll('.tessel-block-group-parked').length > 5"), { message: "far wrappers parked" });

    // Scrolled to the middle and near the end: text wherever the reader looks, once the frame after the scroll is drawn.
    for (const at of [0.5, 0.9]) {
      await js(
        `const v = window.editorView; let sc = v.dom.parentElement;
         while (sc && !/(auto|scroll)/.test(getComputedStyle(sc).overflowY)) sc = sc.parentElement;
         sc = sc || document.scrollingElement; sc.scrollTop = sc.scrollHeight * arguments[0];`,
        at,
      );
      await sleep(300);
      const seen = await js(SEEN);
      assert.ok(seen.filter(Boolean).length >= seen.length / 2, `text at ${at}: ${JSON.stringify(seen)}`);
      assert.ok(
        seen.filter(Boolean).every((s) => /^(Block|Heading) \d+/.test(s)),
        JSON.stringify(seen),
      );
    }

    // A press in the text adds nothing at the document's end (whose block is out of the page).
    const count = () => js("return window.editorView.state.doc.childCount");
    const before = await count();
    await js(`const p = [...document.querySelectorAll(".tessel-block-group-body > p")].find((e) => e.getBoundingClientRect().top > 0);
              p.dispatchEvent(new MouseEvent("mousedown", { button: 0, clientY: p.getBoundingClientRect().top + 5, bubbles: true, cancelable: true }));`);
    assert.equal(await count(), before);

    // Ctrl+End reaches the last block, wherever the page was; the typed text lands there.
    await js("window.editorView.focus()");
    keys(app, "ctrl+End");
    type(app, " END");
    await waitFor(() => js("return window.editorView.state.doc.lastChild.textContent.endsWith(' END')"), { message: "typing at the end" });
    await sleep(300);
    const atEnd = await js(SEEN);
    assert.ok(
      atEnd.some((s) => s && s.startsWith(`Block ${BLOCKS - 5}`)),
      `the end is on screen: ${JSON.stringify(atEnd)}`,
    );

    // From the top, the arrows cross wrapper after wrapper with the caret in the page.
    keys(app, "ctrl+Home");
    for (let i = 0; i < 6; i++) keys(app, ...Array(50).fill("Down"));
    const readCaret = () =>
      js(`const v = window.editorView, s = getSelection();
        return { index: v.state.selection.$head.index(0), inPage: v.dom.contains(s.focusNode), fromDom: v.posAtDOM(s.focusNode, s.focusOffset), head: v.state.selection.head };`);
    // The keys arrive after xdotool returns: wait until the caret has stopped moving.
    let caret = await readCaret();
    await waitFor(
      async () => {
        await sleep(250);
        const now = await readCaret();
        const still = now.head === caret.head && now.index > 100;
        caret = now;
        return still;
      },
      { timeout: 20000, message: "the caret past the first wrapper, at rest" },
    );
    assert.ok(caret.inPage, JSON.stringify(caret));
    assert.equal(caret.fromDom, caret.head);
    type(app, "X");
    await waitFor(() => js("return window.editorView.state.selection.$head.parent.textContent.includes('X')"), { message: "typing far down" });

    // Back at the top, the first heading folds everything under it and gives it all back.
    keys(app, "ctrl+Home");
    const fold = () =>
      js(`const chevron = [...document.querySelectorAll(".heading-chevron")].find((c) => c.parentElement.textContent.includes("Everything"));
          chevron.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));`);
    await waitFor(() => js(`return [...document.querySelectorAll(".heading-chevron")].some((c) => c.parentElement.textContent.includes("Everything"))`), {
      message: "the first heading's chevron",
    });
    await fold();
    await waitFor(() => js("return document.querySelectorAll('.tessel-block-group-body > *').length === 2"), { message: "all folded" });
    await fold();
    await sleep(300);
    const shown = await js(SEEN);
    assert.ok(shown.filter(Boolean).length >= shown.length / 2, `text after unfolding: ${JSON.stringify(shown)}`);
    // Every block is still there, in order, through the view's own record of the wrappers (those never drawn drawn now).
    const texts = await js(
      `const ws = [...document.querySelectorAll(".tessel-editor > .tessel-block-group")];
       ws.forEach((w) => w.pmViewDesc.drawLazy?.());
       return ws.flatMap((w) => [...w.pmViewDesc.contentDOM.children].map((b) => b.textContent));`,
    );
    // The page's title block comes first.
    assert.equal(texts.length, BLOCKS + 1);
    assert.equal(texts[1], "Everything");
    assert.ok(texts.at(-1).endsWith(" END"));
  });
});
