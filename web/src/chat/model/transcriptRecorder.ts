// What a session's events leave in its stored transcript. Text is kept as one
// message when something closes it (a tool call, the reply's end, the next
// send, the page going), never per chunk. A closed text's id comes from the
// hub's key of its first chunk, so the same events replayed to another
// controller (a view taking a session back, a reload) store nothing twice.
import type { ChatStore } from "./chatStore";
import { appendStored, toolEntry } from "./transcript";
import type { ChatEvent, ChatMessageRecord } from "./types";

type MessageStore = Pick<ChatStore, "readChatMessages" | "writeChatMessages">;

export class TranscriptRecorder {
  private text = "";
  private key = "";
  /** The user cancelled the running reply: what is left of it is not kept. */
  ignoring = false;

  constructor(private readonly store: MessageStore) {}

  /** The text streamed since the last closing point. */
  get pending(): string {
    return this.text;
  }

  /** Stores what the event closes and returns it, in transcript order. */
  event(sessionId: string, e: ChatEvent, key: string): ChatMessageRecord[] {
    switch (e.type) {
      case "streamChunk":
        if (e.done) return this.end(sessionId);
        if (this.ignoring || e.chunk === "") return [];
        if (this.text === "") this.key = key;
        this.text += e.chunk;
        return [];
      case "error":
        return this.end(sessionId);
      case "toolRequest":
      case "toolUse": {
        // One that reaches a cancelled turn is kept with the answer it gets; its turn's text is not.
        const entries = [...this.take(), toolEntry(e)];
        appendStored(this.store, sessionId, entries);
        return entries;
      }
      case "titleGenerated":
        return [];
    }
  }

  /** Text of a reply that never got its end (a new send, the page going) is its own message. */
  close(sessionId: string): ChatMessageRecord | null {
    const [text] = this.take();
    if (text) appendStored(this.store, sessionId, [text]);
    return text ?? null;
  }

  cancel(): void {
    this.text = "";
    this.ignoring = true;
  }

  /** A new turn: whatever the cancelled one still sends has ended for the user. */
  resume(): void {
    this.ignoring = false;
  }

  private end(sessionId: string): ChatMessageRecord[] {
    this.ignoring = false;
    const text = this.close(sessionId);
    return text ? [text] : [];
  }

  private take(): ChatMessageRecord[] {
    const text = this.text;
    this.text = "";
    return text ? [{ id: `msg-${this.key}`, role: "assistant", content: text }] : [];
  }
}
