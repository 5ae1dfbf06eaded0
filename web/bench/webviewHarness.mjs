// Shared by the web-view benchmarks: a harness module bundled into one script
// to inject into the app's page.
import { createRequire } from "node:module";
import { join } from "node:path";
import { repoRoot } from "../../e2e/lib/app.mjs";

const requireFromWeb = createRequire(join(repoRoot, "web/package.json"));

/** `entry` (a path from the repository root) bundled as one script, with the app's build-time constants. */
export async function bundleHarness(entry, define = { __API_URL__: "undefined", __PUBLIC_IMAGE_HOST__: "undefined" }) {
  const built = await requireFromWeb("esbuild").build({
    entryPoints: [join(repoRoot, entry)],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
    define,
    logLevel: "silent",
  });
  return built.outputFiles[0].text;
}

/** The p-th percentile of `xs` (nearest rank below). */
export const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
