// The app as the Debian package installs it, unpacked under a scratch root
// (TESSEL_INSTALL_ROOT, set by shell/linux/check-package): it starts to the home page,
// finds the agent's resources in the installed place, keeps its data in the user's
// XDG folders and carries its icon from the theme.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { appBinary, launchApp, waitFor } from "../lib/app.mjs";

const root = process.env.TESSEL_INSTALL_ROOT;
const resources = root && join(root, "usr/lib/tessel-docs/resources");

test(
  "the installed app starts to the home page, finds its resources, keeps data in XDG folders, shows its icon",
  { skip: !root && "TESSEL_INSTALL_ROOT not set", timeout: 150_000 },
  async () => {
    assert.equal(appBinary, join(root, "usr/bin/tessel-docs"));
    const app = await launchApp({ env: { TESSEL_OPENER: "/bin/false", TESSEL_RESOURCES_DIR: "" } });
    const display = app.display;
    try {
      const { driver } = app;
      await driver.get("app://localhost/");
      const heading = await waitFor(() => driver.executeScript("return document.querySelector('h1')?.textContent"), {
        message: "the home page",
      });
      assert.equal(heading, "Tessel Docs");
      // Only the path resolution matters here; the session itself may fail offline.
      await driver.executeScript(
        `window.__TESSEL__.invoke("start_chat_session", { documentPublicId: "p", documentTitle: "t", message: "hi",
         model: "m" }).catch(() => {});`,
      );
      await waitFor(() => app.stderr().includes(`Resolved sidecar to: ${resources}/chat-sidecar.bundle.mjs`), {
        message: "the sidecar resolved under the install root",
        timeout: 20_000,
      });
      assert.match(app.stderr(), new RegExp(`Resolved Node.js binary to: ${resources}/node/x64/node`));
    } finally {
      await app.quit();
    }

    // A user's launch, on the same display: no automation, the persistent profile.
    const home = mkdtempSync(join(tmpdir(), "tessel-installed-"));
    // Started through a link of another name, as a launcher or alias might: neither the
    // data folder nor the window class may follow argv[0].
    const link = join(home, "td");
    symlinkSync(appBinary, link);
    const child = spawn(link, [], {
      env: {
        PATH: process.env.PATH,
        DISPLAY: display,
        HOME: home,
        TESSEL_REPORT_DOM_READY: "1",
        XDG_DATA_DIRS: `${join(root, "usr/share")}:/usr/share`,
        WEBKIT_DISABLE_COMPOSITING_MODE: "1",
        GSK_RENDERER: "cairo",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", () => {});
    try {
      await waitFor(() => out.includes("dom-content-loaded"), { message: "the page to load", timeout: 30_000 });
      const dataDir = join(home, ".local/share/tessel-docs");
      await waitFor(() => existsSync(dataDir), { message: `${dataDir}`, timeout: 15_000 });
      assert.equal(existsSync(join(home, ".local/share/td")), false);
      assert.equal(existsSync(join(home, ".local/share/webkitgtk")), false);

      const x = (cmd, args) => spawnSync(cmd, args, { encoding: "utf8", env: { ...process.env, DISPLAY: display } }).stdout;
      const win = await waitFor(
        () =>
          x("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)])
            .trim()
            .split("\n")
            .pop(),
        {
          message: "the app's window",
        },
      );
      const props = x("xprop", ["-id", win, "WM_CLASS", "_NET_WM_ICON"]);
      assert.match(props, /WM_CLASS\(STRING\) = "tessel-docs"/);
      assert.match(props, /Icon \((\d+) x \1\)/, "the window carries an icon from the theme");
    } finally {
      child.kill("SIGTERM");
      await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
    }
  },
);
