import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Sidecar } from "../harness";

const here = path.dirname(fileURLToPath(import.meta.url));
const REAL_CLI = path.join(here, "..", "..", "node_modules", "@anthropic-ai", "claude-code", "cli.js");
const RUNNER = path.join(here, "sidecarInNetns.mjs");

/** Why the real CLI cannot run here, or false when it can. */
export function realCliUnavailable(): string | false {
  if (spawnSync("unshare", ["-n", "ip", "link", "set", "lo", "up"]).status !== 0) return "needs `unshare -n` (root) and `ip` for an isolated network";
  if (!existsSync(REAL_CLI)) return "Claude Code CLI not installed";
  return false;
}

/**
 * The sidecar bundle with the pinned Claude Code CLI and the offline Messages API, in a private network
 * namespace with only loopback, and a HOME of its own so that no credentials or settings of this machine count.
 */
export function realSidecar(dir: string, withKey: boolean, cliPath = REAL_CLI): Sidecar {
  const home = path.join(dir, "home");
  mkdirSync(home, { recursive: true });
  const env = {
    HOME: home,
    CLAUDE_CLI_PATH: cliPath,
    FAKE_API_LOG: path.join(dir, "api.jsonl"),
    FAKE_API_KEY: withKey ? "sk-ant-offline-test" : undefined,
    ANTHROPIC_API_KEY: undefined,
    ANTHROPIC_AUTH_TOKEN: undefined,
    ANTHROPIC_BASE_URL: undefined,
    CLAUDE_CODE_OAUTH_TOKEN: undefined,
    CLAUDE_CONFIG_DIR: undefined,
    CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
    DISABLE_AUTOUPDATER: "1",
  };
  return new Sidecar(dir, {}, env, ["unshare", "-n", process.execPath, RUNNER]);
}
