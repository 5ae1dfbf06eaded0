import { existsSync } from "node:fs";
import type { Options } from "@anthropic-ai/claude-agent-sdk";
import type { SidecarConfig } from "../config";
import { agentError } from "../rpc/errors";
import { log } from "../log";
import { agentEnv } from "./agentEnv";

/** Fails with a message the user can act on when Claude Code cannot be started at all. */
export function requireCli(config: SidecarConfig): string {
  if (!config.cliPath) throw agentError("The agent cannot find Claude Code: CLAUDE_CLI_PATH is not set. Reinstall Tessel Docs.");
  if (!existsSync(config.cliPath)) throw agentError(`Claude Code was not found at ${config.cliPath}. Reinstall Tessel Docs to restore it.`);
  return config.cliPath;
}

/** Options shared by every query: which Claude Code to run, and no settings from the user's machine. */
export function baseOptions(config: SidecarConfig, cwd: string, onStderr?: (line: string) => void): Options {
  const cli = requireCli(config);
  const script = /\.(c?js|mjs|ts)$/i.test(cli);
  return {
    pathToClaudeCodeExecutable: cli,
    // A script runs on the Node.js that runs us: the one shipped with the app, as there may be none on PATH.
    ...(script ? { executable: process.execPath as "node" } : {}),
    cwd,
    // The SDK replaces the whole environment with this one.
    env: agentEnv(config),
    // Settings, hooks and MCP servers on the user's machine must not widen what the agent may do.
    settingSources: [],
    strictMcpConfig: true,
    stderr: (data: string) => {
      for (const line of data.split("\n")) {
        if (!line.trim()) continue;
        log(`claude: ${line}`);
        onStderr?.(line);
      }
    },
  };
}
