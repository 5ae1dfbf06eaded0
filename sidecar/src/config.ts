import os from "node:os";
import path from "node:path";

export interface SidecarConfig {
  /** Claude Code: a cli.js run with our own Node.js, or a native executable. */
  cliPath: string | null;
  /** Parent of the private working folders of sessions started without a folder. */
  workspacesRoot: string;
  titleModel: string;
  /** Longest wait for the first sign of the first turn before "init_session" is answered anyway. */
  initAnswerWaitMs: number;
}

export function configFromEnv(env: NodeJS.ProcessEnv = process.env): SidecarConfig {
  return {
    cliPath: env.CLAUDE_CLI_PATH?.trim() || null,
    workspacesRoot: env.TESSEL_AGENT_WORKSPACES?.trim() || path.join(os.homedir(), ".tessel-docs", "agent-workspaces"),
    titleModel: env.TESSEL_TITLE_MODEL?.trim() || "claude-haiku-4-5-20251001",
    initAnswerWaitMs: 45_000,
  };
}
