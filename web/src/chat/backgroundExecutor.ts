// Answers the agent's document tool requests for chat sessions whose thread is
// not on screen, through the same runner a thread on screen uses, and keeps
// their transcripts with the same recorder. Every request gets exactly one
// answer, whatever fails. The document is held only while a
// turn is running (see DocumentHold).
import { fail, type ToolResult } from "../agent";
import type { ChatStore } from "./chatStore";
import type { LLMMessageApi } from "./hub";
import { DocumentHold, type RegistryLike, ToolRunner, type ToolRunnerDeps } from "./toolRunner";
import { markToolAnswered, updateStored } from "./transcript";
import { TranscriptRecorder } from "./transcriptRecorder";
import type { BackgroundSession, ChatEvent } from "./types";

export type { RegistryLike };

export interface BackgroundExecutorDeps extends ToolRunnerDeps {
  hub: Pick<LLMMessageApi, "subscribe" | "submitToolResult" | "claimToolRequest">;
  store: Pick<ChatStore, "readChatMessages" | "writeChatMessages" | "readChatThreads" | "saveChatThread">;
  /** Runs a step when the page goes (a reload, a closed window); returns its removal. */
  onPageHide?(run: () => void): () => void;
}

interface Entry {
  session: BackgroundSession;
  unsubscribe: () => void;
  hold: DocumentHold;
  recorder: TranscriptRecorder;
}

export class BackgroundExecutor {
  private readonly entries = new Map<string, Entry>();
  readonly runner: ToolRunner;
  private readonly now: () => number;
  private readonly stopPageHide: () => void;

  constructor(private readonly deps: BackgroundExecutorDeps) {
    this.now = deps.now ?? Date.now;
    this.runner = new ToolRunner(deps);
    this.stopPageHide = deps.onPageHide?.(() => {
      for (const [id, entry] of this.entries) entry.recorder.close(id);
    }) ?? (() => {});
  }

  register(session: BackgroundSession): void {
    if (this.entries.has(session.sessionId)) return;
    const entry: Entry = { session: { ...session }, unsubscribe: () => {}, hold: new DocumentHold(session.documentPublicId), recorder: new TranscriptRecorder(this.deps.store) };
    this.entries.set(session.sessionId, entry);
    // The hub replays the session's buffered events before returning.
    entry.unsubscribe = this.deps.hub.subscribe(session.sessionId, (event, key) => this.onEvent(entry, event, key));
  }

  unregister(sessionId: string): void {
    const entry = this.entries.get(sessionId);
    if (!entry) return;
    this.entries.delete(sessionId);
    entry.unsubscribe();
    entry.hold.release();
  }

  isBackgrounded(sessionId: string): boolean {
    return this.entries.has(sessionId);
  }

  /** Whether the session currently holds a reference on its document. */
  holdsDocument(sessionId: string): boolean {
    return this.entries.get(sessionId)?.hold.held != null;
  }

  destroy(): void {
    this.stopPageHide();
    for (const id of [...this.entries.keys()]) this.unregister(id);
    this.runner.destroy();
  }

  private onEvent(entry: Entry, event: ChatEvent, key: string): void {
    entry.recorder.event(entry.session.sessionId, event, key);
    if (event.type === "titleGenerated") return this.storeTitle(entry.session, event.title);
    if ((event.type === "streamChunk" && event.done) || event.type === "error") return entry.hold.endTurn();
    if (event.type !== "toolRequest") return;
    if (!this.deps.hub.claimToolRequest(event.requestId)) return;
    void this.handle(entry, event.requestId, event.toolName, event.toolInput);
  }

  private async handle(entry: Entry, requestId: string, toolName: string, input: Record<string, unknown>): Promise<void> {
    const { session } = entry;
    let result: ToolResult;
    try {
      result = await this.runner.run(session, { requestId, toolName, input }, entry.hold);
    } catch (e) {
      result = fail(String(e));
    }
    this.storeAnswer(session.sessionId, requestId, result);
    try {
      await this.deps.hub.submitToolResult({ sessionId: session.sessionId, requestId, result });
    } catch (e) {
      console.warn("[BackgroundToolExecutor] Could not send a tool result:", e instanceof Error ? e.message : String(e));
    }
  }

  /** The same record a thread on screen keeps: the result, and the error the row shows. */
  private storeAnswer(sessionId: string, requestId: string, result: ToolResult): void {
    updateStored(this.deps.store, sessionId, requestId, (m) => markToolAnswered(m, result));
  }

  private storeTitle(session: BackgroundSession, title: string): void {
    if (!title) return;
    const { store } = this.deps;
    const existing = store.readChatThreads(session.documentPublicId).find((t) => t.sessionId === session.sessionId);
    const at = this.now();
    store.saveChatThread(
      session.documentPublicId,
      existing
        ? { ...existing, title }
        : { sessionId: session.sessionId, title, directory: session.directory, lastMessageTime: at, createdAt: at },
    );
  }
}
