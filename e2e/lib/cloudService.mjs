// The cloud service a journey talks to, and apps pointed at it the way a user points
// the installed app at a team's server: its address in the app's settings file.
//
// By default the stand-in on a free port (no clash with anyone's 8787). Another
// service runs the same journeys when TESSEL_E2E_SERVICE_MODULE names a module whose
// `startCloudService()` resolves to the same handle: {url, signIn(user) -> {token,
// publicID, email}, stop()} (lib/teamService.mjs: the team server on PostgreSQL).
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { startStandIn } from "../../server/testing/standIn.mjs";
import { launchApp } from "./app.mjs";

export async function startCloudService() {
  const module = process.env.TESSEL_E2E_SERVICE_MODULE;
  if (module) return (await import(pathToFileURL(resolve(module)).href)).startCloudService();
  return startStandIn({ port: 0, devRoutes: true });
}

/** A fresh home whose settings point the app at `url`. */
export function homeFor(url) {
  const home = mkdtempSync(join(tmpdir(), "tessel-home-"));
  mkdirSync(join(home, ".config/tessel-docs"), { recursive: true });
  writeFileSync(join(home, ".config/tessel-docs/settings.json"), JSON.stringify({ serviceUrl: url }));
  return home;
}

/** launchApp, with the app's server set to `service`. */
export function launchAppOn(service, options = {}) {
  return launchApp({ ...options, home: homeFor(service.url) });
}
