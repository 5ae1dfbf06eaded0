import type { AgentConnection, AgentConnectionApi, PrepareArgs } from "./types";
import { isConnectionError } from "./describe";

export interface ConnectionSnapshot {
  /** "unknown" until the first answer; the card waits for it rather than flashing. */
  phase: "unknown" | "ready" | "unavailable";
  connection: AgentConnection | null;
  /** The card was asked for (app menu, composer) and stays until closed, connected or not. */
  open: boolean;
  busy: boolean;
  error: string | null;
  /** The key was good but no keyring answered: the user may agree to a file. */
  keyringMissing: boolean;
  /** A sign-in with the Claude account is waiting for the browser. */
  signingIn: boolean;
  /** How the last sign-in ended, when it did not succeed. */
  loginMessage: string | null;
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** The agent's connection as the page knows it; plain TypeScript, observed with subscribe/getSnapshot. */
export class ConnectionModel {
  private snap: ConnectionSnapshot = {
    phase: "unknown",
    connection: null,
    open: false,
    busy: false,
    error: null,
    keyringMissing: false,
    signingIn: false,
    loginMessage: null,
  };
  private readonly listeners = new Set<() => void>();
  private refreshing: Promise<void> | null = null;
  private lastPrepared: { key: string; at: number } | null = null;
  private unsubscribe: Array<() => void> = [];

  constructor(private readonly api: AgentConnectionApi) {}

  /** Starts listening to the shell; returns the stop. */
  attach(): () => void {
    if (this.unsubscribe.length === 0) {
      this.unsubscribe = [
        this.api.onMenuOpen(() => this.openCard()),
        this.api.onLoginFinished(({ ok, message }) => {
          this.set({ signingIn: false, loginMessage: ok ? null : message });
          void this.refresh().then(() => {
            if (ok && this.snap.connection?.connected) this.set({ open: false });
          });
        }),
        this.api.onChatError((message) => {
          if (isConnectionError(message)) void this.refresh();
        }),
      ];
    }
    return () => {
      for (const u of this.unsubscribe) u();
      this.unsubscribe = [];
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ConnectionSnapshot => this.snap;

  /** Whether the card takes the place of an empty thread. */
  get showsCard(): boolean {
    return this.snap.open || (this.snap.phase === "ready" && this.snap.connection?.connected === false);
  }

  refresh(): Promise<void> {
    this.refreshing ??= this.api
      .status()
      .then(
        (connection) => this.set({ phase: "ready", connection }),
        (err) => this.set({ phase: this.snap.connection ? "ready" : "unavailable", error: errorText(err) }),
      )
      .finally(() => (this.refreshing = null));
    return this.refreshing;
  }

  /**
   * Asks for the next new conversation's agent to start now, once connected. The same document and folder
   * are asked for once: the sidecar keeps the prepared process for a few minutes.
   */
  prepareSession(args: PrepareArgs): void {
    if (!this.snap.connection?.connected) return;
    const key = `${args.documentTitle}\n${args.userProvidedDirectory ?? ""}`;
    const now = Date.now();
    if (this.lastPrepared?.key === key && now - this.lastPrepared.at < 60_000) return;
    this.lastPrepared = { key, at: now };
    this.api.prepareSession(args).catch((err) => console.warn("[AgentConnection] prepare failed:", errorText(err)));
  }

  /** A conversation took the prepared agent: the next one needs another. */
  preparedTaken(): void {
    this.lastPrepared = null;
  }

  async startLogin(account: "claudeai" | "console" = "claudeai"): Promise<void> {
    if (this.snap.signingIn) return;
    this.set({ signingIn: true, loginMessage: null, error: null });
    try {
      await this.api.startLogin(account);
    } catch (err) {
      this.set({ signingIn: false, error: errorText(err) });
    }
  }

  cancelLogin(): void {
    void this.api.cancelLogin();
  }

  openCard(): void {
    this.set({ open: true, error: null });
    if (this.snap.phase !== "ready") void this.refresh();
  }

  closeCard(): void {
    this.set({ open: false, error: null, keyringMissing: false });
  }

  async connectKey(apiKey: string, allowFile = false): Promise<boolean> {
    return this.act(async () => {
      const answer = await this.api.connectKey(apiKey.trim(), allowFile);
      if ("keyringMissing" in answer) {
        this.set({ keyringMissing: true });
        return false;
      }
      this.set({ phase: "ready", connection: answer, keyringMissing: false, open: answer.connected ? false : this.snap.open });
      return answer.connected;
    });
  }

  async forgetKey(): Promise<boolean> {
    return this.act(async () => {
      this.set({ phase: "ready", connection: await this.api.forgetKey() });
      return true;
    });
  }

  async setBaseUrl(url: string): Promise<boolean> {
    return this.act(async () => {
      this.set({ phase: "ready", connection: await this.api.setBaseUrl(url.trim() || null) });
      return true;
    });
  }

  private async act(run: () => Promise<boolean>): Promise<boolean> {
    if (this.snap.busy) return false;
    this.set({ busy: true, error: null });
    try {
      return await run();
    } catch (err) {
      this.set({ error: errorText(err) });
      return false;
    } finally {
      this.set({ busy: false });
    }
  }

  private set(patch: Partial<ConnectionSnapshot>): void {
    this.snap = { ...this.snap, ...patch };
    for (const l of this.listeners) l();
  }
}
