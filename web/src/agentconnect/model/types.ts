/** How the agent authenticates, as the shell reports it. */
type ConnectionMethod = "app_key" | "environment_key" | "environment_token" | "cloud_provider" | "account";

/** The shell's answer about the agent's connection. Of a stored key it carries only the last four characters. */
export interface AgentConnection {
  connected: boolean;
  method: ConnectionMethod | null;
  keyEnding: string | null;
  provider: string | null;
  /** Why a connection that looked fine is not (the last turn was refused). */
  problem: string | null;
  keyStorage: "keyring" | "file" | null;
  baseUrl: string | null;
}

/** What the shell says after a key was checked: stored (with the new status), or no keyring to store it in. */
export type ConnectKeyAnswer = AgentConnection | { keyringMissing: true };

export interface AgentConnectionApi {
  status(): Promise<AgentConnection>;
  connectKey(apiKey: string, allowFile: boolean): Promise<ConnectKeyAnswer>;
  forgetKey(): Promise<AgentConnection>;
  setBaseUrl(baseUrl: string | null): Promise<AgentConnection>;
  /** Starts the next new conversation's agent ahead of its first message. */
  prepareSession(args: PrepareArgs): Promise<void>;
  /** The bundled program's own sign-in; its end arrives through onLoginFinished. */
  startLogin(account: "claudeai" | "console"): Promise<void>;
  cancelLogin(): Promise<void>;
  onLoginFinished(handler: (outcome: { ok: boolean; message: string }) => void): () => void;
  /** Shell events that matter here: the app menu's entry, and chat errors. Returns the unsubscribe. */
  onMenuOpen(handler: () => void): () => void;
  onChatError(handler: (message: string) => void): () => void;
}

export interface PrepareArgs {
  documentTitle: string;
  userProvidedDirectory: string | null;
  model: string | null;
  permissionMode: string | null;
}
