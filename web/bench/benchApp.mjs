// The real app for the chat and switching benchmarks: a resources folder whose
// agent is the fake sidecar (the chat panel's turns answer at once, with no
// network), and the WebDriver helpers both benchmarks drive the page with.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const { launchApp, repoRoot, waitFor } = await import(join(here, "../../e2e/lib/app.mjs"));

/** Starts the app on a fresh stand-in resources folder; `remove()` takes the folder away after `app.quit()`. */
export async function launchBenchApp(name) {
  const arch = process.arch === "arm64" ? "arm64" : "x64";
  const resources = mkdtempSync(join(tmpdir(), `tessel-bench-${name}-`));
  mkdirSync(join(resources, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(resources, "node", arch, "node"));
  mkdirSync(join(resources, "claude-cli"));
  writeFileSync(join(resources, "claude-cli", "cli.js"), "// unused\n");
  copyFileSync(join(repoRoot, "shell/testing/fakes/fakeSidecar.mjs"), join(resources, "chat-sidecar.bundle.mjs"));
  const app = await launchApp({ env: { TESSEL_RESOURCES_DIR: resources } });
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 600_000 });
  return {
    app,
    driver,
    js: (body, ...args) => driver.executeScript(body, ...args),
    jsAsync: (body, ...args) => driver.executeAsyncScript(body, ...args),
    click: (sel) => driver.executeScript(`const e = document.querySelector(arguments[0]); if (!e) return false; e.click(); return true;`, sel),
    waitFor,
    remove: () => rmSync(resources, { recursive: true, force: true }),
  };
}
