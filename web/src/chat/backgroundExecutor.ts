// Answers the agent's document tool requests for chat sessions whose thread is
// not on screen. Every request gets exactly one answer, whatever fails.
// The document is held only while a turn is running: acquired at the turn's
// first tool request and released when the turn ends, so closed threads do not
// keep documents and their sockets open for the life of the window.
import { DocumentAccessor, errorText, fail, type OperationContext, type ToolResult } from "../agent";
import { getDocumentFragment } from "../document";
import type { ChatStore } from "./chatStore";
import type { LLMMessageApi } from "./hub";
import type { OpenEditor } from "./openEditors";
import { EDITING_TOOLS, executeDocumentTool } from "./toolExecution";
import { bareToolName } from "./toolNames";
import type { BackgroundSession, ChatEvent } from "./types";
import type * as Y from "yjs";

export interface RegistryLike {
  acquire(publicID: string): unknown;
  release(publicID: string): void;
  get(publicID: string): { getYDoc(): Y.Doc; getState?(): { error: Error | null } } | null;
  ensureInitialized(publicID: string): Promise<void>;
}

export interface BackgroundExecutorDeps {
  hub: Pick<LLMMessageApi, "subscribe" | "submitToolResult" | "isToolRequestHandled" | "markToolRequestHandled">;
  /** The registry current at the time of the call (it is replaced when the sign-in changes). */
  registry(): RegistryLike | null;
  editors: { get(documentPublicId: string): OpenEditor | null };
  store: Pick<ChatStore, "readChatMessages" | "writeChatMessages" | "readChatThreads" | "saveChatThread">;
  /** The document metadata update; resolves with the service's status. */
  updateDocument(publicID: string, body: { emojiIcon?: string; updatedEditedAt?: string }): Promise<{ status: number }>;
  isLocalDocument(publicID: string): Promise<boolean>;
  now?: () => number;
  /** Delay after the last edit of a local document before its record (and search index) is refreshed. */
  touchDelayMs?: number;
}

interface Entry {
  session: BackgroundSession;
  unsubscribe: () => void;
  /** The registry the document was acquired from while a turn runs. */
  held: RegistryLike | null;
  inFlight: number;
  releaseWhenIdle: boolean;
}

/**
 * Initialisation reports its failures on the manager rather than by rejecting.
 * A failed load leaves the shared document empty; a document that loaded and
 * later lost its connection is still edited (the edits are sent on reconnect).
 */
function loaded(manager: NonNullable<ReturnType<RegistryLike["get"]>>): boolean {
  const error = manager.getState?.().error;
  return !error || getDocumentFragment(manager.getYDoc()).length > 0;
}

export class BackgroundExecutor {
  private readonly entries = new Map<string, Entry>();
  private readonly touchTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly now: () => number;

  constructor(private readonly deps: BackgroundExecutorDeps) {
    this.now = deps.now ?? Date.now;
  }

  register(session: BackgroundSession): void {
    if (this.entries.has(session.sessionId)) return;
    const entry: Entry = { session: { ...session }, unsubscribe: () => {}, held: null, inFlight: 0, releaseWhenIdle: false };
    this.entries.set(session.sessionId, entry);
    // The hub replays the session's buffered events before returning.
    entry.unsubscribe = this.deps.hub.subscribe(session.sessionId, (event) => this.onEvent(entry, event));
  }

  unregister(sessionId: string): void {
    const entry = this.entries.get(sessionId);
    if (!entry) return;
    this.entries.delete(sessionId);
    entry.unsubscribe();
    this.release(entry);
  }

  isBackgrounded(sessionId: string): boolean {
    return this.entries.has(sessionId);
  }

  /** Whether the session currently holds a reference on its document. */
  holdsDocument(sessionId: string): boolean {
    return this.entries.get(sessionId)?.held != null;
  }

  destroy(): void {
    for (const id of [...this.entries.keys()]) this.unregister(id);
    for (const timer of this.touchTimers.values()) clearTimeout(timer);
    this.touchTimers.clear();
  }

  private onEvent(entry: Entry, event: ChatEvent): void {
    if (event.type === "titleGenerated") return this.storeTitle(entry.session, event.title);
    if ((event.type === "streamChunk" && event.done) || event.type === "error") return this.endTurn(entry);
    if (event.type !== "toolRequest") return;
    const { hub } = this.deps;
    if (hub.isToolRequestHandled(event.requestId)) return;
    hub.markToolRequestHandled(event.requestId);
    void this.handle(entry, event.requestId, event.toolName, event.toolInput);
  }

  private endTurn(entry: Entry): void {
    if (entry.inFlight > 0) entry.releaseWhenIdle = true;
    else this.release(entry);
  }

  private release(entry: Entry): void {
    entry.releaseWhenIdle = false;
    const held = entry.held;
    entry.held = null;
    held?.release(entry.session.documentPublicId);
  }

  private async handle(entry: Entry, requestId: string, toolName: string, input: Record<string, unknown>): Promise<void> {
    const { session } = entry;
    entry.inFlight++;
    let result: ToolResult;
    try {
      result = await this.run(entry, toolName, input, requestId);
    } catch (e) {
      result = fail(errorText(e));
    }
    entry.inFlight--;
    if (entry.releaseWhenIdle && entry.inFlight === 0) this.release(entry);
    if (!result.success && result.error) this.storeToolError(session.sessionId, requestId, result.error);
    try {
      await this.deps.hub.submitToolResult({ sessionId: session.sessionId, requestId, result });
    } catch (e) {
      console.warn("[BackgroundToolExecutor] Could not send a tool result:", errorText(e));
    }
  }

  private async run(entry: Entry, toolName: string, input: Record<string, unknown>, requestId: string): Promise<ToolResult> {
    const { session } = entry;
    const docId = session.documentPublicId;
    const bare = bareToolName(toolName);
    const editor = this.deps.editors.get(docId);
    let ctx: OperationContext;
    if (editor) {
      ctx = { target: { mode: "view", view: editor.view, ydoc: editor.ydoc }, session: this.info(session) };
    } else {
      const registry = this.deps.registry();
      if (!registry) return fail("DocumentManager not available");
      if (!entry.held) {
        registry.acquire(docId);
        entry.held = registry;
      }
      try {
        await registry.ensureInitialized(docId);
      } catch (e) {
        return fail(`Could not open the document: ${errorText(e)}`);
      }
      // The view may have opened while the document was loading.
      const opened = this.deps.editors.get(docId);
      const manager = registry.get(docId);
      if (opened) ctx = { target: { mode: "view", view: opened.view, ydoc: opened.ydoc }, session: this.info(session) };
      else if (!manager) return fail("DocumentManager not available");
      else if (!loaded(manager)) return fail(`Could not open the document: ${manager.getState?.().error?.message}`);
      else ctx = { target: { mode: "headless", accessor: new DocumentAccessor(manager.getYDoc()) }, session: this.info(session) };
    }
    const viewEmoji = ctx.target.mode === "view" ? this.deps.editors.get(docId)?.changeEmoji : undefined;
    ctx.changeEmoji = async (emoji) => {
      if (viewEmoji) await viewEmoji(emoji);
      else await this.updateEmoji(docId, emoji);
      session.documentEmojiIcon = emoji;
    };
    const result = await executeDocumentTool(toolName, input, ctx, { chatSessionId: session.sessionId, toolUseId: requestId }, this.deps.store);
    if (result.success && EDITING_TOOLS.has(bare)) this.touchLocalDocument(docId);
    return result;
  }

  private info(session: BackgroundSession) {
    return {
      documentPublicId: session.documentPublicId,
      documentTitle: session.documentTitle,
      documentEmojiIcon: session.documentEmojiIcon,
      userPublicID: session.userPublicID,
    };
  }

  private async updateEmoji(docId: string, emoji: string): Promise<void> {
    const answer = await this.deps.updateDocument(docId, { emojiIcon: emoji });
    if (answer.status < 200 || answer.status >= 300) throw new Error(`the service answered ${answer.status}`);
  }

  /**
   * After an edit of a local document its record's edit time is refreshed,
   * which also brings the local search index up to date.
   */
  private touchLocalDocument(docId: string): void {
    const delay = this.deps.touchDelayMs ?? 1_000;
    clearTimeout(this.touchTimers.get(docId));
    this.touchTimers.set(
      docId,
      setTimeout(() => {
        this.touchTimers.delete(docId);
        void (async () => {
          try {
            if (!(await this.deps.isLocalDocument(docId))) return;
            await this.deps.updateDocument(docId, { updatedEditedAt: new Date(this.now()).toISOString() });
          } catch (e) {
            console.warn("[BackgroundToolExecutor] Could not refresh the edited document's record:", errorText(e));
          }
        })();
      }, delay),
    );
  }

  private storeToolError(sessionId: string, requestId: string, error: string): void {
    const list = this.deps.store.readChatMessages(sessionId);
    const at = list.findIndex((m) => m.id === requestId);
    if (at < 0) return;
    list[at] = { ...list[at], toolError: error };
    this.deps.store.writeChatMessages(sessionId, list);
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
