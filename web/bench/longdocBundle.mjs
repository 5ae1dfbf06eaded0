// The long-document benchmark's page script, bundled against any checkout: the
// harness files are this checkout's, every module they import (the editor, the
// document model, the libraries) is resolved in `src`, so the editor measured is
// the one of the build under test.
import { createRequire } from "node:module";
import { existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ownRoot = resolve(here, "../..");
const ownTesting = join(ownRoot, "web/src/editor/testing");
const FORMER = [
  ["../../review/model", "../../review"],
  ["../../comments/model/", "../comments/"],
  ["../../comments/view/", "../comments/"],
];
const harnessFiles = new Set(["longdocBenchHarness.ts", "longdocFixtures.ts", "longdocComments.tsx"].map((f) => join(ownTesting, f)));

export async function bundleFrom(src) {
  const esbuild = createRequire(join(ownRoot, "web/package.json"))("esbuild");
  const otherTesting = join(src, "web/src/editor/testing");
  const redirect = {
    name: "editor-of-the-build-under-test",
    setup(build) {
      build.onResolve({ filter: /.*/ }, async (args) => {
        if (src === ownRoot || !harnessFiles.has(args.importer)) return undefined;
        if (args.path.startsWith(".")) {
          const target = resolve(args.resolveDir, args.path);
          if (harnessFiles.has(target + ".ts") || harnessFiles.has(target + ".tsx")) return undefined;
          const rel = "./" + relative(ownTesting, target);
          // An older checkout holds a feature that has its own folder now at its former place.
          for (const candidate of [rel, ...FORMER.filter(([now]) => rel.includes(now)).map(([now, before]) => rel.replace(now, before))]) {
            const found = await build.resolve(candidate, { resolveDir: otherTesting, kind: args.kind });
            if (!found.errors.length) return { path: found.path };
          }
          return undefined;
        }
        const found = await build.resolve(args.path, { resolveDir: otherTesting, kind: args.kind });
        return found.errors.length ? undefined : { path: found.path };
      });
    },
  };
  if (!existsSync(otherTesting)) throw new Error(`no editor sources in ${src}`);
  const out = await esbuild.build({
    entryPoints: [join(ownTesting, "longdocBenchHarness.ts")],
    bundle: true,
    write: false,
    format: "iife",
    target: "es2022",
    define: { __API_URL__: "undefined", __PUBLIC_IMAGE_HOST__: "undefined" },
    plugins: [redirect],
    // The page has the app's style sheets already; the bench adds the ones it lacks.
    loader: { ".css": "empty" },
    logLevel: "silent",
  });
  return out.outputFiles[0].text;
}

/** About `bytes` of pasted-from-a-web-page HTML: headings, lists, code and paragraphs with inline marks and links. */
export function richHtml(bytes) {
  const parts = [];
  for (let i = 0, size = 0; size < bytes; i++) {
    const chunk = [
      `<h2>Heading ${i}</h2>`,
      `<ul><li>item <b>${i}</b></li><li>item <i>${i}</i> with <code>code</code></li></ul>`,
      `<pre><code>let x${i} = ${i};\nreturn x${i} * 2;</code></pre>`,
      `<p>Paragraph ${i} with <strong>bold</strong>, <em>italic</em> and <a href="https://example.com/${i}">a link</a> in the running text.</p>`,
      `<blockquote><p>Quoted ${i}: <span style="color: red">styled</span> text.</p></blockquote>`,
    ][i % 5];
    parts.push(chunk);
    size += chunk.length;
  }
  return parts.join("");
}
