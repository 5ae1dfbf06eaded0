// Accessibility audit of the real app: axe-core (npm) run inside the web view
// through WebDriver on the main screens, dialogs and menus of the local space.
//   node e2e/scripts/axeAudit.mjs [out.json] [--dark]
// Prints one line per screen with the violations by impact, then every serious or
// critical one with its nodes; the whole result goes to out.json.
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { launchApp, waitFor } from "../lib/app.mjs";

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const dark = process.argv.includes("--dark");
const out = process.argv.slice(2).find((a) => !a.startsWith("--")) ?? "/tmp/tessel-axe.json";

const app = await launchApp();
const { driver } = app;
const js = (code, ...a) => driver.executeScript(code, ...a);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const click = (sel) => waitFor(() => js("const e = document.querySelector(arguments[0]); if (e) e.click(); return !!e;", sel), { message: sel });
const clickText = (text, scope = "button") =>
  waitFor(
    () =>
      js(
        "const b = [...document.querySelectorAll(arguments[0])].find((b) => b.textContent.trim() === arguments[1] && !b.disabled); if (b) b.click(); return !!b;",
        scope,
        text,
      ),
    { message: text },
  );

const skipped = [];
async function step(name, fn) {
  try {
    await fn();
  } catch (error) {
    skipped.push(`${name}: ${String(error.message ?? error).split("\n")[0]}`);
    await js("document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))").catch(() => {});
  }
}

async function audit(name, results) {
  if (dark) await js("document.documentElement.classList.add('dark')");
  await sleep(400);
  const injected = await js("return typeof window.axe === 'object'");
  if (!injected) await js(axeSource + "\nreturn true;");
  const r = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] }, resultTypes: ["violations"] })
      .then((r) => done(r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target.join(" "), summary: n.failureSummary })) }))),
            (e) => done({ error: String(e) }));`);
  if (r.error) throw new Error(`${name}: ${r.error}`);
  const byImpact = {};
  for (const v of r) byImpact[v.impact] = (byImpact[v.impact] ?? 0) + v.nodes.length;
  console.log(`${name.padEnd(28)} ${JSON.stringify(byImpact)}`);
  results[name] = r;
}

const results = {};
try {
  await driver.get("app://localhost/index.html");
  await waitFor(() => js("return document.documentElement.dataset.authState === 'stub' && !!document.querySelector('.new-button-full')"), {
    message: "the dashboard",
    timeout: 20000,
  });
  await audit("home (empty)", results);
  await click(".new-button-full");
  await waitFor(() => js("return !!document.querySelector('.tessel-editor h1')"), { message: "the editor", timeout: 20000 });
  await js(
    `const v = window.editorView; v.dispatch(v.state.tr.insertText("Quarterly plan", 1).insertText("We ship the importer in March.", v.state.doc.child(0).nodeSize + 15));`,
  );
  await audit("document", results);
  // A comment, posted, then open.
  await js(`const v = window.editorView; let at = -1;
    v.state.doc.descendants((n, p) => { if (at < 0 && n.isText && n.text.includes("importer")) at = p + n.text.indexOf("importer"); });
    v.focus(); v.dispatch(v.state.tr.setSelection(v.state.selection.constructor.create(v.state.doc, at, at + 8)));`);
  await audit("selection toolbar", results);
  await click("[aria-label='Add comment to selection']");
  await waitFor(() => js("return !!document.querySelector('[aria-label=\"Parent Comment\"] .comment-editor.is-editable .ProseMirror')"), {
    message: "the comment editor",
  });
  await js(
    `const pm = document.querySelector('[aria-label="Parent Comment"] .ProseMirror'); const v = pm.pmViewDesc?.view; if (v) v.dispatch(v.state.tr.insertText("Can we make March?"));`,
  );
  await click("[aria-label='Post Comment']");
  await audit("comment thread (active)", results);
  await js("document.querySelector('.tessel-editor h1').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }))");
  await audit("comment thread (collapsed)", results);
  await click("button[title='Open chat panel']");
  await sleep(500);
  await audit("chat panel", results);
  await click("button[title='Close chat panel']");
  // The slash menu and the emoji picker.
  // The menu opens only at the start of a block: an empty paragraph at the end.
  await js(`const v = window.editorView; v.focus();
    const tr = v.state.tr.insert(v.state.doc.content.size, v.state.schema.nodes.paragraph.create());
    v.dispatch(tr.setSelection(v.state.selection.constructor.atEnd(tr.doc)));
    v.someProp("handleKeyDown", (f) => f(v, new KeyboardEvent("keydown", { key: "/" })));`);
  await waitFor(() => js("return !!document.querySelector(\"[aria-label='Insert Node/Mark']\")"), { message: "the slash menu", timeout: 3000 });
  await audit("slash menu", results);
  await js("document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  await click(".document-emoji-button");
  await audit("emoji picker", results);
  await js("document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))");
  // The document menu and its dialogs.
  await click(".doc-toolbar .profile-menu .menu-button");
  await audit("document menu", results);
  await step("export dialog", async () => {
    await clickText("Download as Markdown", ".menu-item");
    await waitFor(() => js("return !!document.querySelector('.export-dialog')"), { message: "the export dialog", timeout: 3000 });
    await audit("export dialog", results);
    await clickText("Cancel", ".dialog button");
  });
  await step("delete dialog", async () => {
    await click(".doc-toolbar .profile-menu .menu-button");
    await clickText("Delete document", ".menu-item");
    await audit("delete dialog", results);
    await clickText("Cancel", ".dialog button");
  });
  await step("space info dialog", async () => {
    await click(".doc-toolbar .profile-menu .menu-button");
    await click("[aria-label='Learn about spaces']");
    await audit("space info dialog", results);
    await clickText("Got it", ".dialog button");
  });
  // Home with a document, its menus.
  await click(".tab-home");
  await waitFor(() => js("return !!document.querySelector('.doc-entry-title')"), { message: "the list" });
  await audit("home (list)", results);
  await click(".profile-menu .menu-button");
  await audit("profile menu", results);
  await click(".profile-menu .menu-button");
  await click(".tab-recent > button");
  await audit("recent files menu", results);
  await driver.get("app://localhost/doc/doesnotexist");
  await waitFor(() => js("return !!document.querySelector('.editor-page-state')"), { message: "the not-found page", timeout: 15000 }).catch(() => {});
  await audit("document not found", results);
} finally {
  writeFileSync(out, JSON.stringify(results, null, 2));
  await app.quit();
}

const serious = Object.entries(results).flatMap(([screen, vs]) =>
  vs.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => ({ screen, ...v })),
);
const totals = {};
for (const vs of Object.values(results)) for (const v of vs) totals[v.impact] = (totals[v.impact] ?? 0) + v.nodes.length;
console.log(`total nodes by impact: ${JSON.stringify(totals)}`);
if (skipped.length) console.log(`not reached: ${skipped.join("; ")}`);
for (const v of serious)
  console.log(
    `\n[${v.impact}] ${v.screen}: ${v.id} — ${v.help}\n  ${v.nodes
      .slice(0, 6)
      .map((n) => n.target)
      .join("\n  ")}`,
  );
