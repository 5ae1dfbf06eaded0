import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { after, before, describe, it } from "node:test";
import { Builder } from "selenium-webdriver";
import { freePort, repoRoot, waitFor } from "../lib/app.mjs";

// A plain browser (WebKit's MiniBrowser, no desktop bridge) loading the same built
// interface over http. The page's service address is the stand-in's default port,
// where this test listens instead to see exactly what the page sends.
const API_PORT = 8787;
const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser";
const DIST = process.env.TESSEL_WEB_DIST ?? join(repoRoot, "web/dist");
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

function listen(server, port) {
  return new Promise((res, rej) => {
    server.once("error", rej);
    server.listen(port, "127.0.0.1", () => res(server.address().port));
  });
}

function staticServer() {
  return createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(DIST, path);
    if (!file.startsWith(DIST) || !existsSync(file) || statSync(file).isDirectory()) file = join(DIST, "index.html");
    res.setHeader("content-type", TYPES[extname(file)] ?? "application/octet-stream");
    res.end(readFileSync(file));
  });
}

function recordingService(seen) {
  return createServer((req, res) => {
    const origin = req.headers.origin;
    if (origin) {
      res.setHeader("access-control-allow-origin", origin);
      res.setHeader("access-control-allow-credentials", "true");
      res.setHeader("access-control-allow-headers", "authorization, content-type, x-platform, x-app-version");
      res.setHeader("access-control-allow-methods", "GET, POST, PUT, DELETE");
    }
    if (req.method === "OPTIONS") return res.end();
    seen.push({ method: req.method, path: req.url, authorization: req.headers.authorization ?? null, platform: req.headers["x-platform"] ?? null });
    res.statusCode = req.url.startsWith("/auth/me") ? 401 : 404;
    res.setHeader("content-type", "application/json");
    res.end(JSON.stringify({ error: "signed out" }));
  });
}

async function display() {
  if (process.env.DISPLAY) return { display: process.env.DISPLAY, stop() {} };
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], { stdio: ["ignore", "pipe", "ignore"] });
  const d = await new Promise((res, rej) => {
    child.stdout.once("data", (x) => res(`:${String(x).trim()}`));
    child.once("error", rej);
  });
  return { display: d, stop: () => child.kill() };
}

describe("plain browser session", { timeout: 120000, skip: !existsSync(MINIBROWSER) && "MiniBrowser is not installed" }, () => {
  const seen = [];
  let pages;
  let service;
  let x;
  let driverProcess;
  let driver;
  let pageUrl;

  before(async () => {
    assert.ok(existsSync(join(DIST, "index.html")), `the interface is not built: ${DIST}`);
    pages = staticServer();
    pageUrl = `http://127.0.0.1:${await listen(pages, 0)}/index.html`;
    service = recordingService(seen);
    await listen(service, API_PORT);
    x = await display();
    const port = await freePort();
    driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { env: { ...process.env, DISPLAY: x.display }, stdio: "ignore" });
    await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, { message: "WebKitWebDriver" });
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ "browserName": "MiniBrowser", "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] } })
      .build();
  });

  after(async () => {
    await driver?.quit().catch(() => {});
    driverProcess?.kill();
    x?.stop();
    pages?.close();
    service?.close();
  });

  it("never sends a stored desktop token and shows the signed-out state", async () => {
    await driver.get(pageUrl);
    await waitFor(() => driver.executeScript("return document.documentElement.dataset.authState === 'signed-out'"), { message: "the first answer" });
    assert.equal(await driver.executeScript("return typeof window.__TESSEL__"), "undefined");
    await driver.executeScript('localStorage.setItem("velum_auth_token", "stored-secret")');
    seen.length = 0;
    await driver.navigate().refresh();
    await waitFor(() => seen.some((r) => r.path.startsWith("/auth/me")), { message: "/auth/me after the reload" });
    await waitFor(() => driver.executeScript("return document.documentElement.dataset.authState === 'signed-out'"), { message: "signed out" });
    const me = seen.filter((r) => r.path.startsWith("/auth/me"));
    assert.deepEqual(
      me.map((r) => [r.authorization, r.platform]),
      [[null, "web"]],
    );
    assert.ok(
      seen.every((r) => r.authorization === null),
      JSON.stringify(seen),
    );
  });
});
