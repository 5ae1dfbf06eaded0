// Starts the real app under WebKitWebDriver (and Xvfb when there is no display) and
// hands back a selenium driver. Every launch gets a fresh profile and its own HOME.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { secretServiceUnavailable, startSecretService } from "../support/secretService.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const appBinary = process.env.TESSEL_APP_BINARY ?? join(repoRoot, "build/shell/app/tessel-docs");

export function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on("error", rej);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

let xvfb;
async function ensureDisplay() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (!xvfb) {
    xvfb = new Promise((res, rej) => {
      const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"], {
        stdio: ["ignore", "pipe", "ignore"],
      });
      child.unref();
      child.stdout.once("data", (d) => res(`:${String(d).trim()}`));
      child.once("error", rej);
      process.once("exit", () => child.kill());
    });
  }
  return xvfb;
}

async function waitForPort(port, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      if (r.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not answer on port ${port}`);
}

/**
 * @param {{ env?: Record<string,string>, args?: string[], home?: string, compositing?: boolean }} [options]
 *   compositing: keep WebKit's compositing mode on, which takeScreenshot() needs (it hangs without); the app
 *   would turn hardware acceleration off on a machine without a GPU, so it is asked for it here.
 */
export async function launchApp(options = {}) {
  if (!existsSync(appBinary)) throw new Error(`App not built: ${appBinary}`);
  const display = await ensureDisplay();
  const home = options.home ?? mkdtempSync(join(tmpdir(), "tessel-home-"));
  const port = await freePort();
  // Each app gets its own unlocked keyring on a private bus. Without one, the first keyring
  // write (the sign-in token) makes the desktop ask to create a keyring, and that prompt's
  // window takes the keyboard from the app. A test that brings its own bus keeps it.
  const keyring = options.env?.DBUS_SESSION_BUS_ADDRESS || secretServiceUnavailable() ? null : await startSecretService(home);
  let out = "";
  let err = "";
  // The driver starts the app with its own environment, so the app's settings go here.
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CACHE_HOME: join(home, ".cache"),
      ...(options.compositing ? { TESSEL_HARDWARE_ACCELERATION: "always" } : { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }),
      GSK_RENDERER: "cairo",
      ...(keyring ? { DBUS_SESSION_BUS_ADDRESS: keyring.address } : {}),
      ...(options.env ?? {}),
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driverProcess.stdout.on("data", (d) => (out += d));
  driverProcess.stderr.on("data", (d) => (err += d));
  await waitForPort(port, 15000);

  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      "browserName": "tessel-docs",
      "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation", ...(options.args ?? [])] },
    })
    .build();

  return {
    driver,
    home,
    display,
    /** The app's process id (the driver's child). */
    appPid() {
      const r = spawnSync("pgrep", ["-P", String(driverProcess.pid)], { encoding: "utf8" });
      const pid = Number(r.stdout.trim().split("\n")[0]);
      return Number.isFinite(pid) && pid > 0 ? pid : null;
    },
    stdout: () => out,
    stderr: () => err,
    async quit() {
      // The driver sometimes exits before the app it started; an orphaned app would
      // keep the driver's pipes (and so this test process) alive. Find it first.
      const pid = this.appPid();
      try {
        await driver.quit();
      } catch {
        // The session's window closing reads as NoSuchWindowError; the driver still stops.
      }
      driverProcess.kill("SIGTERM");
      await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once("exit", r)));
      if (pid) {
        try {
          process.kill(pid, "SIGTERM");
        } catch {
          // already gone
        }
      }
      driverProcess.stdout.destroy();
      driverProcess.stderr.destroy();
      keyring?.stop();
    },
  };
}

/** Calls a shell command from the page and returns {ok, value} or {ok: false, error}. */
export async function invokeFromPage(driver, name, args = {}) {
  return driver.executeAsyncScript(
    `const [name, args, done] = arguments;
     window.__TESSEL__.invoke(name, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === "string" ? error : "NOT A STRING: " + String(error) }));`,
    name,
    args,
  );
}

/**
 * Navigates to an app page and waits until its entry module has run in the new
 * document. WebDriver's get() can return while the previous document is still
 * the one scripts run in (anything injected there is lost when the new one
 * commits), so the old document is marked and the wait is for an unmarked one.
 */
export async function openAppPage(driver, url = "app://localhost/index.html") {
  await driver.executeScript("window.__leftByNavigation = true").catch(() => {});
  await driver.get(url);
  await waitFor(
    () => driver.executeScript("return !window.__leftByNavigation && document.readyState === 'complete' && typeof window.changeThemeColor === 'function'"),
    { timeout: 20000, message: `the page ${url} to load` },
  );
}

export async function waitFor(fn, { timeout = 10000, interval = 50, message = "condition" } = {}) {
  const until = Date.now() + timeout;
  let last;
  while (Date.now() < until) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`Timed out waiting for ${message}; last: ${last}`);
}
