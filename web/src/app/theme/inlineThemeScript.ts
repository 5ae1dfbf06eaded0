import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

const MARKER = "<!-- theme-script -->";
const SOURCE = fileURLToPath(new URL("./themeScript.js", import.meta.url));

/**
 * Replaces the marker in each page with the theme script as an inline classic
 * script. Read on every transform so the dev server picks up edits.
 */
export function inlineThemeScript(): Plugin {
  return {
    name: "tessel-inline-theme-script",
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        if (!html.includes(MARKER)) return html;
        const source = readFileSync(SOURCE, "utf8");
        if (source.includes("</script")) throw new Error(`${SOURCE} must not contain a closing script tag`);
        return html.replace(MARKER, `<script>\n${source}</script>`);
      },
    },
  };
}
