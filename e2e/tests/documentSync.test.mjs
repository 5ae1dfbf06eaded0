// Two instances of the real app, each with its own profile, editing one cloud
// document through the stand-in service. The sync code is bundled from the
// interface's sources and runs inside each app's web view, against WebKit's
// own IndexedDB, WebSocket and fetch.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp, openAppPage, repoRoot, waitFor } from "../lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";

const API_PORT = 8787;
const requireFromWeb = createRequire(join(repoRoot, "web/package.json"));

async function harnessBundle() {
  const esbuild = requireFromWeb("esbuild");
  const result = await esbuild.build({
    entryPoints: [join(repoRoot, "web/src/sync/testing/browserHarness.ts")],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
    define: { __API_URL__: "undefined" },
    logLevel: "silent",
  });
  return result.outputFiles[0].text;
}

async function openIn(app, bundle, docId, service, token) {
  await openAppPage(app.driver);
  await app.driver.executeScript(bundle);
  assert.equal(await app.driver.executeScript("return typeof window.__syncHarness"), "object", "the injected harness");
  const opened = await app.driver.executeAsyncScript(
    `const [id, base, token, done] = arguments;
     window.__syncHarness.open(id, base, token).then(done, (e) => done({ error: String(e) }));`,
    docId,
    service.url,
    token,
  );
  assert.equal(opened.error, null);
  await waitFor(async () => (await app.driver.executeScript("return window.__syncHarness.status()")) === "connected", {
    timeout: 15000,
    message: "the document socket",
  });
}

const texts = (app) => app.driver.executeScript("return window.__syncHarness.texts()");
const append = (app, text) => app.driver.executeScript("window.__syncHarness.append(arguments[0])", text);

describe("one cloud document in two app instances", { timeout: 170000 }, () => {
  let service;
  let bundle;
  let token;
  let a;
  let b;

  before(async () => {
    bundle = await harnessBundle();
    // The app's pages may connect only to the service address it was built with.
    service = await startStandIn({ port: API_PORT, devRoutes: true });
    const res = await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "sync-e2e" }) });
    token = (await res.json()).token;
    a = await launchApp();
    b = await launchApp();
  });
  after(async () => {
    await a?.quit();
    await b?.quit();
    await service?.stop();
  });

  it("converges both ways, and a reopened page loads from its browser database and catches up", async () => {
    await openIn(a, bundle, "e2e-doc", service, token);
    await openIn(b, bundle, "e2e-doc", service, token);

    await append(a, "written in A");
    await waitFor(async () => (await texts(b)).includes("written in A"), { timeout: 10000, message: "A's edit in B" });
    await append(b, "written in B");
    await waitFor(async () => (await texts(a)).includes("written in B"), { timeout: 10000, message: "B's edit in A" });
    assert.deepEqual(await texts(a), await texts(b));

    // A closes the document and reloads its page while B keeps editing. (The
    // shell's automation session keeps its browser data in memory, so a reload
    // rather than a relaunch is what can show the local copy being used.)
    await a.driver.executeAsyncScript("window.__syncHarness.close().then(arguments[0])");
    await append(b, "while A was away");
    await openIn(a, bundle, "e2e-doc", service, token);
    const calls = await a.driver.executeScript("return window.__syncHarness.calls");
    assert.deepEqual(calls, ["state-vector", "state-update"], "loaded from the local copy, then exchanged");
    await waitFor(async () => JSON.stringify(await texts(a)) === JSON.stringify(await texts(b)), {
      timeout: 10000,
      message: "the reopened instance to converge",
    });
    assert.deepEqual(await texts(a), ["", "written in A", "written in B", "while A was away"]);
  });
});
