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
  /** The API key the user stored in the app (the shell reads it from the keyring); never written anywhere. */
  storedApiKey: string | null;
  /** An Anthropic-compatible address chosen in the app's settings (a company gateway, a local proxy). */
  baseUrl: string | null;
  /** How long an agent process started ahead of need may wait for its first message. */
  prestartIdleMs: number;
}

/** The variables through which the shell hands the agent its connection; removed from our own environment. */
export const CONNECTION_ENV = ["TESSEL_AGENT_API_KEY", "TESSEL_AGENT_BASE_URL"] as const;

export function configFromEnv(env: NodeJS.ProcessEnv = process.env): SidecarConfig {
  return {
    cliPath: env.CLAUDE_CLI_PATH?.trim() || null,
    workspacesRoot: env.TESSEL_AGENT_WORKSPACES?.trim() || path.join(os.homedir(), ".tessel-docs", "agent-workspaces"),
    titleModel: env.TESSEL_TITLE_MODEL?.trim() || "claude-haiku-4-5-20251001",
    initAnswerWaitMs: 45_000,
    storedApiKey: env.TESSEL_AGENT_API_KEY?.trim() || null,
    baseUrl: env.TESSEL_AGENT_BASE_URL?.trim() || null,
    prestartIdleMs: Number(env.TESSEL_PRESTART_IDLE_MS) > 0 ? Number(env.TESSEL_PRESTART_IDLE_MS) : 5 * 60_000,
  };
}
