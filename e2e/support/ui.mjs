// Driving the interface like a user: real keys through xdotool on the app's X
// display, clicks through the page (WebDriver input is not available here).
import { execFileSync } from "node:child_process";
import { waitFor } from "../lib/app.mjs";

export function xdotool(app, ...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: app.display }, encoding: "utf8" }).trim();
}

/** Focuses the app window so the keys that follow reach the page. */
export function focusWindow(app) {
  // Several apps may share the display: find this one's window by its process.
  const pid = app.appPid();
  const by = pid ? ["--pid", String(pid)] : ["--class", "tessel"];
  const ids = xdotool(app, "search", "--onlyvisible", ...by)
    .split("\n")
    .filter(Boolean);
  xdotool(app, "windowfocus", "--sync", ids.at(-1));
}

export function keys(app, ...combos) {
  focusWindow(app);
  xdotool(app, "key", "--clearmodifiers", ...combos);
}

export function type(app, text) {
  focusWindow(app);
  xdotool(app, "type", "--delay", "25", text);
}

export const js = (app, code, ...args) => app.driver.executeScript(code, ...args);

export async function click(app, selector, message = selector) {
  await waitFor(() => js(app, "return !!document.querySelector(arguments[0])", selector), { message });
  await js(app, "document.querySelector(arguments[0]).click()", selector);
}

/** Clicks the button or menu item whose text is `text`. */
export async function clickText(app, text, scope = "button") {
  const found = await waitFor(
    () => js(app, "return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim() === arguments[1] && !b.disabled)", scope, text),
    { message: `"${text}"` },
  );
  if (found)
    await js(app, "[...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1] && !b.disabled).click()", scope, text);
}

export const path = (app) => js(app, "return location.pathname");

/** Counts the records of the local documents store. */
export function localDocumentCount(app) {
  return app.driver.executeAsyncScript(`
    const done = arguments[0];
    const req = indexedDB.open("tessel-local");
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains("documents")) { db.close(); return done(0); }
      const c = db.transaction("documents").objectStore("documents").count();
      c.onsuccess = () => { db.close(); done(c.result); };
    };
    req.onerror = () => done(-1);`);
}

/** Puts the caret at the end of the editor's title, or at the end of the first paragraph. */
export function caretIn(app, which) {
  return js(
    app,
    `const pm = document.querySelector(".ProseMirror");
     const el = arguments[0] === "title" ? pm.querySelector("h1") : pm.querySelector("p");
     pm.focus();
     const r = document.createRange();
     r.selectNodeContents(el);
     r.collapse(false);
     const s = getSelection();
     s.removeAllRanges();
     s.addRange(r);`,
    which,
  );
}

/** Types into the title or the first paragraph and waits until the page has taken every key. */
export async function typeIn(app, which, text) {
  await caretIn(app, which);
  type(app, text);
  const selector = which === "title" ? ".ProseMirror h1" : ".ProseMirror p";
  await waitFor(() => js(app, "return document.querySelector(arguments[0])?.textContent.endsWith(arguments[1])", selector, text), {
    message: `"${text}" in the ${which}`,
  });
}

/** Types into a form field and waits until the page has taken every key. */
export async function typeInto(app, selector, text) {
  await js(app, "const el = document.querySelector(arguments[0]); el.focus(); el.select?.();", selector);
  type(app, text);
  await waitFor(() => js(app, "return document.querySelector(arguments[0])?.value === arguments[1]", selector, text), {
    message: `"${text}" in ${selector}`,
  });
}

/**
 * Sends `message` from the chat composer: waits for an enabled composer, sets its value the
 * way React sees a typed one (the native setter, then an input event), and clicks Send once
 * it is enabled. Resolves when the click has landed, not when the reply has come.
 */
export async function sendChatMessage(app, message, { timeout = 15000, interval = 50 } = {}) {
  await waitFor(() => js(app, `const f = document.querySelector(".chat-input-field"); return !!f && !f.disabled;`), {
    message: "an enabled composer",
    timeout,
    interval,
  });
  await js(
    app,
    `const f = document.querySelector(".chat-input-field");
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(f, arguments[0]);
     f.dispatchEvent(new Event("input", { bubbles: true }));`,
    message,
  );
  await waitFor(() => js(app, `const b = document.querySelector('button[title="Send"]:not([disabled])'); if (!b) return false; b.click(); return true;`), {
    message: "the send button",
    timeout,
    interval,
  });
}
