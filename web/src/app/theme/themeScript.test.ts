import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";
import { inlineThemeScript } from "./inlineThemeScript";

const source = readFileSync(new URL("./themeScript.js", import.meta.url), "utf8");

/** A prefers-color-scheme query whose answer the test can flip. */
function systemScheme(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: dark,
    media: "(prefers-color-scheme: dark)",
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  };
  return {
    query,
    set(nextDark: boolean) {
      query.matches = nextDark;
      for (const fn of listeners) fn();
    },
  };
}

function loadPage(url: string, systemDark: boolean) {
  const dom = new JSDOM("<!doctype html><html><head></head><body></body></html>", { url, runScripts: "outside-only" });
  const scheme = systemScheme(systemDark);
  dom.window.matchMedia = (() => scheme.query) as unknown as typeof dom.window.matchMedia;
  dom.window.eval(source);
  const isDark = () => dom.window.document.documentElement.classList.contains("dark");
  return { dom, scheme, isDark };
}

describe("theme script", () => {
  it.each([
    ["?darkmode=true", false, true],
    ["?darkmode=true", true, true],
    ["?darkmode=false", true, false],
    ["?darkmode=false", false, false],
    ["?darkmode=1", true, false],
    ["?darkmode=", true, false],
    ["", true, true],
    ["", false, false],
    ["?other=x", true, true],
  ])("query %j with system dark=%s gives dark=%s", (query, systemDark, expected) => {
    const { isDark } = loadPage(`http://localhost/doc/abc${query}`, systemDark);
    expect(isDark()).toBe(expected);
  });

  it("follows live system changes only while darkmode is absent", () => {
    const following = loadPage("http://localhost/", false);
    following.scheme.set(true);
    expect(following.isDark()).toBe(true);
    following.scheme.set(false);
    expect(following.isDark()).toBe(false);

    const forced = loadPage("http://localhost/?darkmode=false", false);
    forced.scheme.set(true);
    expect(forced.isDark()).toBe(false);
  });

  it("re-applies the rule on back and forward", async () => {
    const { dom, isDark } = loadPage("http://localhost/?darkmode=true", false);
    dom.window.history.pushState(null, "", "/?darkmode=false");
    expect(isDark()).toBe(true); // pushState is not a history traversal

    const popped = () => new Promise((resolve) => dom.window.addEventListener("popstate", resolve, { once: true }));
    let wait = popped();
    dom.window.history.back();
    await wait;
    expect(isDark()).toBe(true);

    dom.window.history.pushState(null, "", "/doc/x");
    wait = popped();
    dom.window.history.back();
    await wait;
    expect(dom.window.location.search).toBe("?darkmode=true");
    wait = popped();
    dom.window.history.forward();
    await wait;
    expect(isDark()).toBe(false);
  });

  it.each(["index.html", "editor.html"])("%s runs it inline before any other script or style sheet", (page) => {
    const html = readFileSync(new URL(`../../../${page}`, import.meta.url), "utf8");
    const plugin = inlineThemeScript();
    const hook = plugin.transformIndexHtml as { handler: (html: string) => string };
    const out = hook.handler(html);
    const head = out.slice(out.indexOf("<head>"), out.indexOf("</head>"));
    const firstScript = head.indexOf("<script");
    expect(head.slice(firstScript)).toMatch(/^<script>\n/);
    expect(head).toContain(source);
    expect(firstScript).toBeLessThan(head.indexOf("<link"));
  });
});
