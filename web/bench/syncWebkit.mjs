// Opening a 10,000-block cloud document inside the real app's web view
// (WebKit's IndexedDB, WebSocket and fetch) against the stand-in on loopback:
// without a local copy, then with one (a reloaded page). Rendering excluded.
//   cd web && node bench/syncWebkit.mjs [--blocks 10000] [--runs 5]
// Needs the built app (build/shell/app/tessel-docs), WebKitWebDriver and Xvfb.
import { parseArgs } from "node:util";
import * as Y from "yjs";
import { launchApp, openAppPage } from "../../e2e/lib/app.mjs";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { bundleHarness } from "./webviewHarness.mjs";

const { values } = parseArgs({ options: { blocks: { type: "string", default: "10000" }, runs: { type: "string", default: "5" } } });
const BLOCKS = Number(values.blocks);
const RUNS = Number(values.runs);

function bigDocument(blocks) {
  const doc = new Y.Doc();
  const title = new Y.XmlElement("title");
  title.insert(0, [new Y.XmlText("Benchmark document")]);
  const nodes = [title];
  for (let i = 0; i < blocks; i++) {
    const p = new Y.XmlElement(i % 10 === 0 ? "heading" : "paragraph");
    p.insert(0, [new Y.XmlText(`Block ${i}: the quick brown fox jumps over the lazy dog.`)]);
    nodes.push(p);
  }
  doc.getXmlFragment("prosemirror").insert(0, nodes);
  return Y.encodeStateAsUpdate(doc);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const bundle = await bundleHarness("web/src/sync/testing/browserHarness.ts", { __API_URL__: "undefined" });

const service = await startStandIn({ devRoutes: true });
const app = await launchApp();
try {
  const { token } = await (await fetch(`${service.url}/dev/sign-in`, { method: "POST", body: JSON.stringify({ user: "bench" }) })).json();
  const auth = { "authorization": `Bearer ${token}`, "content-type": "application/json" };
  const cold = [];
  const warm = [];
  for (let run = 0; run < RUNS; run++) {
    const id = `webkit-bench-${run}`;
    await fetch(`${service.url}/document/${id}/current-content`, { headers: auth });
    const content = Buffer.from(bigDocument(BLOCKS)).toString("base64");
    await fetch(`${service.url}/document/${id}/state-update`, {
      method: "POST",
      headers: auth,
      body: JSON.stringify({ stateVectorAsBase64: "", updateAsBase64: content }),
    });
    for (const into of [cold, warm]) {
      await openAppPage(app.driver);
      await app.driver.executeScript(bundle);
      const result = await app.driver.executeAsyncScript(
        `const [id, base, token, done] = arguments;
         window.__syncHarness.openTimed(id, base, token).then(async (r) => { await window.__syncHarness.close(); done(r); }, (e) => done({ error: String(e) }));`,
        id,
        service.url,
        token,
      );
      if (result.error) throw new Error(result.error);
      into.push(result.ms);
    }
  }
  console.log(
    `WebKit, ${BLOCKS} blocks: open with no local copy median ${median(cold).toFixed(0)} ms (${cold.map((x) => x.toFixed(0)).join(", ")}); goal <= 500 ms`,
  );
  console.log(
    `WebKit, ${BLOCKS} blocks: open with a local copy median ${median(warm).toFixed(0)} ms (${warm.map((x) => x.toFixed(0)).join(", ")}); goal <= 500 ms`,
  );
} finally {
  await app.quit();
  await service.stop();
}
process.exit(0);
