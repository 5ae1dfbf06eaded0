// The content policy the shell sends with every app:// response, in the real app:
// script that got into a page (an inline script, an inline handler, eval) does not
// run, while the pages themselves, the editor, the search worker with its
// WebAssembly module and the user colours all still work, with no violation.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";
import { js, keys, path, typeIn } from "../support/ui.mjs";

const PAGES = [
  ["/index.html?darkmode=true", "#root > *"],
  ["/editor.html?darkmode=true", ".ProseMirror"],
  ["/wsdebugger.html", "#root > *"],
];

// Everything a page could be tricked into running, tried from inside it.
const PROBES = `
  const done = arguments[arguments.length - 1];
  const out = {};
  window.__ran = [];
  try { eval("window.__ran.push('eval')"); } catch (e) { out.eval = e.name; }
  try { new Function("window.__ran.push('Function')")(); } catch (e) { out.Function = e.name; }
  const s = document.createElement("script");
  s.textContent = "window.__ran.push('inline script')";
  document.head.append(s);
  const holder = document.createElement("div");
  holder.innerHTML = '<img src="data:," onerror="window.__ran.push(\\'inline handler\\')">';
  document.body.append(holder);
  const link = document.createElement("a");
  link.href = "javascript:window.__ran.push('javascript: address')";
  document.body.append(link);
  link.click();
  setTimeout(() => done({ ...out, ran: window.__ran }), 500);`;

describe("content security policy of the app's pages", { timeout: 180000 }, () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    await app?.quit();
  });

  it("comes with every page and file, and stops injected script while the page's own runs", async () => {
    for (const [page, ready] of PAGES) {
      await app.driver.get(`app://localhost${page}`);
      await waitFor(() => js(app, "return !!document.querySelector(arguments[0])", ready), { message: `${page} rendered`, timeout: 20000 });
      const headers = await app.driver.executeAsyncScript(
        `const done = arguments[0];
         Promise.all([location.pathname, "/emojis.json"].map((p) => fetch(p).then((r) => r.headers.get("content-security-policy"))))
           .then(done, (e) => done([String(e)]));`,
      );
      for (const h of headers) assert.match(h ?? "", /^default-src 'none'; script-src 'self' 'wasm-unsafe-eval'/, page);
      assert.match(headers[0], /frame-ancestors 'none'/);
      const result = await app.driver.executeAsyncScript(PROBES);
      assert.deepEqual(result, { eval: "EvalError", Function: "EvalError", ran: [] }, page);
      // The theme script is inline too, allowed by its hash: the page still turned dark.
      if (page.includes("darkmode=true")) {
        assert.equal(await js(app, "return document.documentElement.classList.contains('dark')"), true, page);
      }
    }
  });

  it("lets the application work: a document is written, its user colours apply and the search worker finds it", async () => {
    await app.driver.get("app://localhost/index.html");
    await waitFor(() => js(app, "return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.doc-list-empty')"), {
      message: "the dashboard",
      timeout: 20000,
    });
    // From here on, within the page, every refusal of the policy is counted.
    await js(
      app,
      `window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.effectiveDirective + " " + (e.blockedURI || "inline")));`,
    );
    await js(app, "document.activeElement?.blur()");
    keys(app, "ctrl+equal");
    await waitFor(async () => /^\/doc\//.test(await path(app)), { message: "the new document" });
    await waitFor(() => js(app, "return !!document.querySelector('.ProseMirror h1')"), { message: "the editor", timeout: 15000 });
    await typeIn(app, "title", "Policy check");
    await typeIn(app, "body", "walrus");
    // An edit of the agent (no user behind it here) is tinted by a class, not a style attribute.
    await js(
      app,
      `const view = window.editorView;
      view.dispatch(view.state.tr.insertText(" agent words", 3).setMeta("tesselAgentEdit", true));`,
    );
    const classes = await waitFor(() => js(app, "const e = document.querySelector('.mcp-highlight'); return e && e.className"), {
      message: "the agent highlight",
    });
    // Read on a still copy: the highlight itself fades away within seconds.
    const tint = await js(
      app,
      `const probe = document.createElement("span");
      probe.className = arguments[0].replace("mcp-highlight-fading", ""); document.body.append(probe);
      return getComputedStyle(probe).backgroundColor;`,
      classes,
    );
    assert.notEqual(tint, "rgba(0, 0, 0, 0)", classes);
    // The palette comes from a constructed style sheet, which the policy lets through.
    const colour = await js(
      app,
      `const probe = document.createElement("span");
      probe.className = "uc-1976D2"; document.body.append(probe);
      return getComputedStyle(probe).getPropertyValue("--uc").trim();`,
    );
    assert.equal(colour.toUpperCase(), "#1976D2");
    await waitFor(
      () => app.driver.executeAsyncScript("const d = arguments[0]; window.__searchLocalDocuments('walrus').then((h) => d(h.length > 0), () => d(false))"),
      { message: "the document in the SQLite index of the search worker", timeout: 30000, interval: 500 },
    );
    assert.deepEqual(await js(app, "return window.__violations"), []);
  });
});
