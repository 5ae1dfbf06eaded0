// The first-run "Connect the agent" card, as a new user sees it: a new document, the chat panel, no
// credentials anywhere. node e2e/scripts/connectScreenshot.mjs [out.png]
import { mkdirSync, symlinkSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { launchApp, repoRoot, waitFor } from "../lib/app.mjs";

const out = process.argv[2] ?? join(repoRoot, "docs", "images", "connect-the-agent.png");
mkdirSync(dirname(out), { recursive: true });
const dir = mkdtempSync(join(tmpdir(), "tessel-connect-shot-"));
const res = join(dir, "resources");
mkdirSync(join(res, "node", "x64"), { recursive: true });
symlinkSync(process.execPath, join(res, "node", "x64", "node"));
symlinkSync(join(repoRoot, "sidecar", "node_modules", "@anthropic-ai", "claude-code"), join(res, "claude-cli"));
symlinkSync(join(repoRoot, "sidecar", "dist", "chat-sidecar.bundle.mjs"), join(res, "chat-sidecar.bundle.mjs"));
const env = { TESSEL_RESOURCES_DIR: res, ANTHROPIC_API_KEY: "", ANTHROPIC_AUTH_TOKEN: "", ANTHROPIC_BASE_URL: "", DBUS_SESSION_BUS_ADDRESS: "" };
const app = await launchApp({ compositing: true, env });
const js = (code, ...args) => app.driver.executeScript(code, ...args);
try {
  await app.driver.get("app://localhost/");
  await waitFor(() => js(`const b = document.querySelector('button[aria-label="Create new document"]'); if (!b) return false; b.click(); return true;`), {
    message: "new document",
    timeout: 30000,
  });
  await waitFor(() => js(`return !!document.querySelector(".ProseMirror")`), { message: "editor", timeout: 30000 });
  await js(`document.querySelector(".ProseMirror h1, .ProseMirror p")?.focus()`);
  await waitFor(() => js(`const b = document.querySelector('button[title="Open chat panel"]'); if (!b) return false; b.click(); return true;`), {
    message: "chat toggle",
  });
  await waitFor(() => js(`const c = document.querySelector('[data-testid="agent-connect-status"]'); return !!c && c.textContent === "Not connected"`), {
    message: "the card",
    timeout: 30000,
  });
  await new Promise((r) => setTimeout(r, 800));
  writeFileSync(out, Buffer.from(await app.driver.takeScreenshot(), "base64"));
  console.log(`screenshot: ${out}`);
} finally {
  await app.quit();
}
