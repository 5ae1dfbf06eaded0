import type { SidecarConfig } from "../config";
import { CONNECTION_ENV } from "../config";

// Background traffic the app has no use for: the CLI's update checks, telemetry, error reports and other
// non-essential calls. Each costs start-up time, and none of it may leave for an address the user did not choose.
export const QUIET_ENV: Readonly<Record<string, string>> = {
  CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC: "1",
  DISABLE_AUTOUPDATER: "1",
  DISABLE_TELEMETRY: "1",
  DISABLE_ERROR_REPORTING: "1",
  CLAUDE_CODE_DISABLE_FEEDBACK_SURVEY: "1",
  CLAUDE_CODE_DISABLE_TERMINAL_TITLE: "1",
};

/**
 * The whole environment of an agent process (the SDK replaces the environment with it). A key the user
 * stored in the app wins over keys and tokens inherited from a terminal: the user chose it here.
 */
export function agentEnv(config: SidecarConfig, inherited: NodeJS.ProcessEnv = process.env): Record<string, string | undefined> {
  const env: Record<string, string | undefined> = { ...inherited, ...QUIET_ENV, CLAUDE_AGENT_SDK_CLIENT_APP: "tessel-docs-sidecar" };
  for (const name of CONNECTION_ENV) delete env[name];
  if (config.storedApiKey) {
    env.ANTHROPIC_API_KEY = config.storedApiKey;
    delete env.ANTHROPIC_AUTH_TOKEN;
  }
  if (config.baseUrl) env.ANTHROPIC_BASE_URL = config.baseUrl;
  return env;
}
