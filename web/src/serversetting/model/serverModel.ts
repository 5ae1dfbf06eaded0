import { checkServerAddress } from "./address";
import type { ServerAddressApi, ServerAddressInfo } from "./types";

export interface ServerSnapshot {
  /** "unknown" until the shell answered; "unavailable" outside the desktop shell or when it cannot say. */
  phase: "unknown" | "ready" | "unavailable";
  info: ServerAddressInfo | null;
  /** What is in the field. */
  draft: string;
  busy: boolean;
  /** Why the address was not kept (shown as an alert). */
  error: string | null;
  /** What happened, once it did (shown as a status). */
  notice: string | null;
}

const errorText = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** What a snapshot tells the user about when the choice counts. */
export function restartText(info: ServerAddressInfo): string | null {
  return info.restartNeeded ? `Quit and reopen Tessel Docs to connect to ${info.serviceUrl}.` : null;
}

/** The server setting as the page knows it; plain TypeScript, observed with subscribe/getSnapshot. */
export class ServerModel {
  private snap: ServerSnapshot = { phase: "unknown", info: null, draft: "", busy: false, error: null, notice: null };
  private readonly listeners = new Set<() => void>();

  constructor(private readonly api: ServerAddressApi) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ServerSnapshot => this.snap;

  private set(patch: Partial<ServerSnapshot>) {
    this.snap = { ...this.snap, ...patch };
    for (const l of this.listeners) l();
  }

  async load(): Promise<void> {
    try {
      const info = await this.api.get();
      this.set({ phase: "ready", info, draft: info.serviceUrl, error: null, notice: restartText(info) });
    } catch (err) {
      this.set({ phase: "unavailable", error: errorText(err) });
    }
  }

  edit(text: string): void {
    // A message about the previous text would only be in the way while typing.
    this.set({ draft: text, error: null });
  }

  /** The field's text, checked here first and then by the shell. */
  save(): Promise<void> {
    const checked = checkServerAddress(this.snap.draft);
    if (!checked.ok) {
      this.set({ error: checked.message, notice: null });
      return Promise.resolve();
    }
    return this.apply(checked.url);
  }

  useDefault(): Promise<void> {
    return this.apply(null);
  }

  private async apply(url: string | null): Promise<void> {
    const before = this.snap.info;
    if (this.snap.busy || !before) return;
    this.set({ busy: true, error: null, notice: null });
    let info: ServerAddressInfo;
    try {
      info = await this.api.set(url);
    } catch (err) {
      this.set({ busy: false, error: errorText(err) });
      return;
    }
    // Leaving the server this run uses ends the session with it: its token would be
    // refused by another server, and should not outlive the choice to leave it.
    let signedOut = "";
    if (info.serviceUrl !== before.activeServiceUrl && before.serviceUrl === before.activeServiceUrl) {
      try {
        if (await this.api.signOut()) signedOut = ` You are signed out of ${before.activeServiceUrl}.`;
      } catch {
        signedOut = "";
      }
    }
    const unchanged = info.serviceUrl === before.serviceUrl;
    const saved = unchanged ? `The server is already ${info.serviceUrl}.` : `Saved: ${info.serviceUrl}${info.isDefault ? " (the default)" : ""}.`;
    const when = restartText(info);
    this.set({ busy: false, info, draft: info.serviceUrl, notice: [saved + signedOut, when].filter(Boolean).join(" ") });
  }
}
