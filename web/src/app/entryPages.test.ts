import { existsSync, readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// A reference to a missing static file is not a 404 in the shell: the asset
// lookup falls back to index.html, so a typo would hand HTML to a font preload.
const web = new URL("../../", import.meta.url);
const read = (path: string) => readFileSync(new URL(path, web), "utf8");
const publicFileExists = (path: string) => existsSync(new URL(`public${path}`, web));

function staticReferences(html: string): string[] {
  return [...html.matchAll(/\s(?:href|src)="(\/[^"]*)"/g)].map((m) => m[1]).filter((p) => !p.startsWith("/src/"));
}

describe("entry pages", () => {
  it.each([
    ["index.html", "Tessel Docs"],
    ["editor.html", "Tessel Docs [Editor]"],
    ["wsdebugger.html", "WebSocket Debugger"],
  ])("%s has its title, a root element, no content policy and only existing static files", (page, title) => {
    const html = read(page);
    expect(html).toContain(`<title>${title}</title>`);
    expect(html).toMatch(/<div id="root"><\/div>/);
    expect(html).not.toMatch(/Content-Security-Policy/i);
    const missing = staticReferences(html).filter((p) => !publicFileExists(p));
    expect(missing).toEqual([]);
  });

  it("the application page preloads the four default faces and declares both theme colours", () => {
    const html = read("index.html");
    const preloads = [...html.matchAll(/rel="preload" href="([^"]+)" as="font"/g)].map((m) => m[1]);
    expect(preloads).toEqual(["Regular", "Italic", "Bold", "BoldItalic"].map((f) => `/fonts/SourceSansPro/SourceSansPro-${f}.ttf`));
    for (const page of ["index.html", "editor.html"]) {
      expect(read(page)).toContain('name="theme-color" content="#ffffff" media="(prefers-color-scheme: light)"');
      expect(read(page)).toContain('name="theme-color" content="#111728" media="(prefers-color-scheme: dark)"');
    }
  });

  it("the font style sheet declares twelve swap faces that all exist", () => {
    const css = read("public/fonts/SourceSansPro/SourceSansPro.css");
    const faces = [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map((m) => m[1]);
    const keys = faces.map((f) => `${f.match(/font-weight: (\d+)/)?.[1]} ${f.match(/font-style: (\w+)/)?.[1]}`);
    expect(keys.sort()).toEqual(["200", "300", "400", "600", "700", "900"].flatMap((w) => [`${w} italic`, `${w} normal`]).sort());
    for (const face of faces) {
      expect(face).toContain('font-family: "Source Sans Pro"');
      expect(face).toContain("font-display: swap");
      const file = face.match(/url\("\.\/([^"]+)"\)/)?.[1];
      expect(publicFileExists(`/fonts/SourceSansPro/${file}`)).toBe(true);
    }
  });
});

describe("static files", () => {
  const required = [
    "/css/reset.css",
    "/css/fonts.css",
    ...["h1", "h2", "h3", "ul", "ol", "blockquote", "code", "table", "hr"].map((n) => `/node-icons/${n}.svg`),
    "/agent-logos/cli-logo.png",
    "/images/blank.png",
    "/images/loading.svg",
    "/images/claude-white.svg",
    "/favicon.ico",
    "/favicon-16x16.png",
    "/favicon-32x32.png",
    "/apple-touch-icon.png",
    "/android-chrome-192x192.png",
    "/android-chrome-512x512.png",
    "/logo.png",
    "/logo-70x70.png",
    "/mcp-icon.png",
    "/manifest.json",
    "/site.webmanifest.json",
    "/robots.txt",
  ];

  it("every file the interface and the pages rely on is present", () => {
    expect(required.filter((p) => !publicFileExists(p))).toEqual([]);
  });

  it("the reset sits in the base cascade layer and fonts.css has no rules", () => {
    expect(read("public/css/reset.css")).toMatch(/^@layer base \{$/m);
    expect(
      read("public/css/fonts.css")
        .replace(/\/\*[\s\S]*?\*\//g, "")
        .trim(),
    ).toBe("");
  });
});
