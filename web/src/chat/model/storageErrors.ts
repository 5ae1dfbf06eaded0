// Failed writes of the conversation are shown to the user, never dropped
// silently: the chat views subscribe here and show the latest text.
type StorageErrorListener = (message: string) => void;

export class ChatStorageErrors {
  private readonly listeners = new Set<StorageErrorListener>();
  private latest: string | null = null;

  report(message: string): void {
    this.latest = message;
    console.error(`[ChatStore] ${message}`);
    for (const listener of [...this.listeners]) listener(message);
  }

  /** The last failure reported in this window, or null. */
  last(): string | null {
    return this.latest;
  }

  subscribe(listener: StorageErrorListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export const chatStorageErrors = new ChatStorageErrors();
