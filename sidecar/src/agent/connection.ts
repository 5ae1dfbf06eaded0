import { execFile } from "node:child_process";
import type { SidecarConfig } from "../config";
import { log } from "../log";
import { agentEnv } from "./agentEnv";
import { requireCli } from "./cli";

/** How the agent authenticates, as far as can be told without a model call. */
export type ConnectionMethod = "app_key" | "environment_key" | "environment_token" | "cloud_provider" | "account";

export interface ConnectionStatus {
  connected: boolean;
  method: ConnectionMethod | null;
  /** The last four characters of the app's stored key: all the interface ever learns of it. */
  key_ending: string | null;
  provider: string | null;
  /** Why a connection that looked fine is not: the last turn was refused. */
  problem: string | null;
}

/** What `claude auth status` prints as JSON (it exits 1 when not signed in, still printing). */
export interface CliAuthStatus {
  loggedIn?: boolean;
  authMethod?: string;
  apiKeySource?: string;
  apiProvider?: string;
}

export function statusFromCli(s: CliAuthStatus): Omit<ConnectionStatus, "problem"> {
  const base = { key_ending: null, provider: s.apiProvider && s.apiProvider !== "firstParty" ? s.apiProvider : null };
  if (!s.loggedIn) return { ...base, connected: false, method: null };
  if (s.authMethod === "third_party" || base.provider) return { ...base, connected: true, method: "cloud_provider" };
  if (s.authMethod === "api_key" && s.apiKeySource === "ANTHROPIC_API_KEY") return { ...base, connected: true, method: "environment_key" };
  if (s.authMethod === "oauth_token") return { ...base, connected: true, method: "environment_token" };
  return { ...base, connected: true, method: "account" };
}

export type CliRunner = (cli: string, args: string[], env: NodeJS.ProcessEnv) => Promise<string>;

const runCli: CliRunner = (cli, args, env) =>
  new Promise((resolve, reject) => {
    const script = /\.(c?js|mjs|ts)$/i.test(cli);
    const [file, argv] = script ? [process.execPath, [cli, ...args]] : [cli, args];
    // A non-zero exit is the answer "not signed in"; only output that is not JSON is a failure.
    execFile(file, argv, { env, timeout: 20_000, maxBuffer: 1 << 20 }, (err, stdout) => {
      if (stdout.trim().startsWith("{")) resolve(stdout);
      else reject(err ?? new Error("no answer"));
    });
  });

/**
 * Keeps what is known of the connection. Keys and cloud settings are read from the environment the agent
 * gets; only the user's own sign-in needs the program itself (`auth status`, which makes no model call).
 */
export class Connection {
  private problem: string | null = null;

  constructor(
    private readonly config: SidecarConfig,
    private readonly run: CliRunner = runCli,
  ) {}

  /** A turn failed with a sign-in or refused-key error. */
  lost(reason: string): void {
    this.problem = reason;
  }

  /** A turn got an answer: whatever was wrong is not any more. */
  working(): void {
    this.problem = null;
  }

  async status(): Promise<ConnectionStatus> {
    const base = await this.authentication();
    if (this.problem && base.connected) return { ...base, connected: false, problem: this.problem };
    return { ...base, problem: null };
  }

  private async authentication(): Promise<Omit<ConnectionStatus, "problem">> {
    const key = this.config.storedApiKey;
    if (key) return { connected: true, method: "app_key", key_ending: key.slice(-4), provider: null };
    const env = agentEnv(this.config);
    const none = { key_ending: null, provider: null };
    if (env.CLAUDE_CODE_USE_BEDROCK) return { ...none, connected: true, method: "cloud_provider", provider: "bedrock" };
    if (env.CLAUDE_CODE_USE_VERTEX) return { ...none, connected: true, method: "cloud_provider", provider: "vertex" };
    if (env.ANTHROPIC_API_KEY?.trim()) return { ...none, connected: true, method: "environment_key" };
    if (env.ANTHROPIC_AUTH_TOKEN?.trim()) return { ...none, connected: true, method: "environment_token" };
    const cli = requireCli(this.config);
    try {
      return statusFromCli(JSON.parse(await this.run(cli, ["auth", "status"], env)) as CliAuthStatus);
    } catch (err) {
      log(`auth status failed: ${err instanceof Error ? err.message : String(err)}`);
      return { ...none, connected: false, method: null };
    }
  }
}
