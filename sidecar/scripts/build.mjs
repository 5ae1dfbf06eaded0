// Bundles the sidecar into the single module that the shell's resources carry.
import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import path from "node:path";

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
await build({
  entryPoints: [path.join(root, "src/main.ts")],
  outfile: path.join(root, "dist/chat-sidecar.bundle.mjs"),
  bundle: true,
  platform: "node",
  format: "esm",
  target: "node20",
  legalComments: "none",
  logLevel: "warning",
  // Some bundled CommonJS dependencies call require() for Node built-ins, which an ES module lacks.
  banner: { js: 'import { createRequire as __tesselCreateRequire } from "node:module"; const require = __tesselCreateRequire(import.meta.url);' },
});
