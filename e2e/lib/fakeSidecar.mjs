// A resources folder whose sidecar is the scriptable fake of the shell's unit
// tests (shell/testing/fakes/fakeSidecar.mjs), and what it received.
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { repoRoot } from "./app.mjs";

export function fakeSidecarResources(config = {}) {
  const arch = process.arch === "arm64" ? "arm64" : "x64";
  const dir = mkdtempSync(join(tmpdir(), "tessel-e2e-chat-"));
  mkdirSync(join(dir, "node", arch), { recursive: true });
  symlinkSync(process.execPath, join(dir, "node", arch, "node"));
  mkdirSync(join(dir, "claude-cli"));
  writeFileSync(join(dir, "claude-cli", "cli.js"), "// never run by the shell\n");
  copyFileSync(join(repoRoot, "shell/testing/fakes/fakeSidecar.mjs"), join(dir, "chat-sidecar.bundle.mjs"));
  writeFileSync(join(dir, "fake-config.json"), JSON.stringify(config));
  return dir;
}

/** Every request line the fake sidecar received, parsed. */
export function receivedBySidecar(dir) {
  try {
    return readFileSync(join(dir, "received.jsonl"), "utf8")
      .trim()
      .split("\n")
      .filter(Boolean)
      .map((l) => JSON.parse(l));
  } catch {
    return [];
  }
}

/** A "send_message" text that makes the fake print one notification line. */
export function emitLine(method, params) {
  return `!emit ${JSON.stringify({ jsonrpc: "2.0", method, params })}`;
}
