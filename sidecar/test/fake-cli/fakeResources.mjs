#!/usr/bin/env node
// Lays out a resources folder in which the app's Claude Code is the fake CLI, for end-to-end tests through
// the real shell (point the app at it with TESSEL_RESOURCES_DIR). Needs a built sidecar (`npm run build`).
//   node sidecar/test/fake-cli/fakeResources.mjs <dir>        or   import { fakeResources } from "..."
import { chmodSync, copyFileSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const sidecarRoot = path.resolve(here, "..", "..");

function writeModulePackage(file) {
  writeFileSync(file, '{ "type": "module" }\n');
  return file;
}

export function fakeResources(dir) {
  const bundle = path.join(sidecarRoot, "dist", "chat-sidecar.bundle.mjs");
  if (!existsSync(bundle)) throw new Error(`Sidecar not built: ${bundle} (run npm run build in sidecar/)`);
  const arch = process.arch === "arm64" ? "arm64" : "x64";
  const place = (src, rel, mode) => {
    const dst = path.join(dir, rel);
    mkdirSync(path.dirname(dst), { recursive: true });
    copyFileSync(src, dst);
    chmodSync(dst, mode);
    return dst;
  };
  return {
    node: place(process.execPath, path.join("node", arch, "node"), 0o755),
    sidecar: place(bundle, "chat-sidecar.bundle.mjs", 0o644),
    // Named cli.js like the real one; the sidecar runs a .js path with its own Node.js.
    cli: place(path.join(here, "fakeClaude.mjs"), path.join("claude-cli", "cli.js"), 0o644),
    // The fake is an ES module; say so, rather than rely on Node.js guessing from the syntax.
    packageJson: writeModulePackage(path.join(dir, "claude-cli", "package.json")),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  if (process.argv.length !== 3) {
    console.error("usage: fakeResources.mjs <resources-dir>");
    process.exit(2);
  }
  console.log(JSON.stringify(fakeResources(path.resolve(process.argv[2]))));
}
