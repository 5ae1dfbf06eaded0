import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp, waitFor } from "../lib/app.mjs";

const ORIGIN = "app://localhost";

// Fetches from inside the page, so the answer comes through the shell's asset table.
async function fetchFromPage(driver, path) {
  return driver.executeAsyncScript(
    `const [path, done] = arguments;
     fetch(path).then(async (r) => {
       const bytes = new Uint8Array(await r.arrayBuffer());
       const hex = [...bytes.slice(0, 4)].map((b) => b.toString(16).padStart(2, "0")).join("");
       done({ status: r.status, hex, head: new TextDecoder().decode(bytes.slice(0, 64)) });
     }, (e) => done({ error: String(e) }));`,
    path,
  );
}

describe("interface pages in the app", { timeout: 120000 }, () => {
  let app;
  before(async () => {
    app = await launchApp({ env: { TESSEL_OPENER: "/bin/false" } });
  });
  after(async () => {
    // WebKitWebDriver sometimes exits before its browser; the orphaned app would
    // keep the driver's output pipes, and with them this test process, alive.
    const pid = app?.appPid();
    await app?.quit();
    if (pid) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {
        // Already gone: the usual case.
      }
    }
  });

  async function open(path, ready = "true") {
    await app.driver.get(`${ORIGIN}${path}`);
    await waitFor(() => app.driver.executeScript(`return document.readyState === "complete" && (${ready})`), {
      message: `${path} to load`,
    });
  }

  it("loads the application page and every file it references without a fallback", async () => {
    const { driver } = app;
    const before = app.stderr().length;
    await open("/index.html");
    const faces = await driver.executeAsyncScript(
      `const done = arguments[0];
       document.fonts.load("16px 'Source Sans Pro'").then((f) => done(f.length), (e) => done(String(e)));`,
    );
    assert.equal(faces, 1, "the Regular face of Source Sans Pro loads from the asset table");
    const fallbacks = app
      .stderr()
      .slice(before)
      .split("\n")
      .filter((l) => l.startsWith("Asset `"));
    assert.deepEqual(fallbacks, []);
  });

  it("serves the static files themselves, not the application page", async () => {
    const { driver } = app;
    await open("/index.html");
    // Checked by content: a missing file would come back as index.html.
    const cases = [
      ["/fonts/SourceSansPro/SourceSansPro-BlackItalic.ttf", { hex: "00010000" }],
      ["/fonts/SourceSansPro/SourceSansPro.css", { head: /Source Sans Pro/ }],
      ["/css/reset.css", { head: /reset/ }],
      ["/node-icons/table.svg", { head: /^<svg / }],
      ["/images/blank.png", { hex: "89504e47" }],
      ["/agent-logos/cli-logo.png", { hex: "89504e47" }],
      ["/favicon.ico", { hex: "00000100" }],
      ["/site.webmanifest.json", { head: /^\{/ }],
      ["/emojis.json", { head: /^\{"custom":\[\]/ }],
    ];
    for (const [path, expected] of cases) {
      const r = await fetchFromPage(driver, path);
      assert.equal(r.status, 200, `${path}: ${r.error ?? ""}`);
      if (expected.hex) assert.equal(r.hex, expected.hex, path);
      else assert.match(r.head, expected.head, path);
    }
  });

  it("ships an emoji catalogue with every category", async () => {
    const { driver } = app;
    const summary = await driver.executeAsyncScript(
      `const done = arguments[0];
       fetch("/emojis.json").then((r) => r.json()).then((c) => done({
         keys: Object.keys(c), smileys: c.smileys_people.length, first: c.smileys_people[0],
       }), (e) => done(String(e)));`,
    );
    assert.deepEqual(summary.keys, ["custom", "smileys_people", "animals_nature", "food_drink", "travel_places", "activities", "objects", "symbols", "flags"]);
    assert.ok(summary.smileys > 100);
    assert.deepEqual(summary.first, { n: ["grinning face", "grinning"], u: "1f600", a: "8.0" });
  });

  it("sets changeThemeColor, which rejects unknown names with the list", async () => {
    const { driver } = app;
    await open("/index.html", `typeof window.changeThemeColor === "function"`);
    const r = await driver.executeScript(
      `window.changeThemeColor("stone");
       const cls = document.body.className;
       try { window.changeThemeColor("teal"); return { cls, error: null }; } catch (e) { return { cls, error: e.message }; }`,
    );
    assert.match(r.cls, /\bstone\b/);
    assert.equal(r.error, "Invalid color: teal. Available colors: slate, zinc, stone, taupe, mist, olive, gray, neutral");
  });

  it("serves the standalone editor page and the WebSocket test page", async () => {
    const { driver } = app;
    await open("/editor?darkmode=true", `window.schema !== undefined`);
    const editor = await driver.executeScript(
      `return { title: document.title, dark: document.documentElement.classList.contains("dark"),
                schema: typeof window.schema?.nodeFromJSON, validateDoc: typeof window.validateDoc }`,
    );
    assert.deepEqual(editor, { title: "Tessel Docs [Editor]", dark: true, schema: "function", validateDoc: "function" });

    await open("/wsdebugger.html");
    const status = await waitFor(() => driver.executeScript(`return document.querySelector("[role=status]")?.textContent`), {
      message: "the WebSocket test page to render",
    });
    assert.match(status, /^Status: /);
    const endpoint = await driver.executeScript(`return document.querySelector(".wsdebugger-endpoint code").textContent`);
    assert.match(endpoint, /^ws:\/\/[^/]+\/ws\/pingpong$/);
  });
});
