// One conversation's turns, from the user's send to the reply's end, without
// React: what is sent, what the session's events mean, the response timer, the
// agent's tool requests and their answers, cancel, retry, and what the thread
// list and the stored transcript keep: the controller is the transcript's only
// writer, the hub only delivers. The controller lives as long as its session:
// a view attaches, subscribes and renders the snapshot; when it goes the same
// controller carries on without it (the background executor keeps it), and a
// view opening the thread again attaches to it once more.
import { errorText, fail, type ToolResult } from "../agent";
import { ResponseTimer } from "./responseTimer";
import { TranscriptRecorder } from "./transcriptRecorder";
import { appendStored, cancelEntries, markToolAnswered, removeStored, saveThreadRecord, toolEntry, updateStored, userMessage } from "./transcript";
import { DocumentHold, type ToolSession } from "./toolRunner";
import type { SendOptions, ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView } from "./threadTypes";
import type { ChatEvent, ChatMessageRecord, ChatThreadRecord, FileAttachment } from "./types";

export type { SendOptions, ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView };
import { upsertInto } from "./upsertMessage";
import { replyInProgress } from "./replyInProgress";

export { RESPONSE_TIMEOUT_MS, TOOL_SILENCE_LIMIT_MS } from "./responseTimer";
export const TIMEOUT_TEXT = "Response timeout - the assistant may have stopped responding";

type ToolRequest = Extract<ChatEvent, { type: "toolRequest" }>;

export class ThreadController {
  private state: ThreadSnapshot;
  private readonly listeners = new Set<() => void>();
  private readonly now: () => number;
  private unsubscribe: (() => void) | null = null;
  private readonly timer: ResponseTimer;
  private saved = false;
  private deleted = false;
  /** Nothing goes on: the thread was deleted, or left without a session worth keeping. */
  private ended = false;
  /** The document held while a tool runs without an editor, given back at the turn's end. */
  readonly hold: DocumentHold;
  private readonly recorder: TranscriptRecorder;
  private readonly stopPageHide: () => void;
  private cancelBeforeStart = false;
  private starting = false;
  private tools: ToolSession | null = null;
  /** A reply taken back from the background has no known start: no elapsed time is claimed for it. */
  private startKnown = true;
  private cancelFrame: (() => void) | null = null;

  constructor(
    private readonly deps: ThreadControllerDeps,
    private inputs: ThreadInputs,
    private view: ThreadView | null,
  ) {
    this.now = deps.now ?? Date.now;
    this.hold = new DocumentHold(inputs.documentPublicId);
    this.recorder = new TranscriptRecorder(deps.store);
    // The page going (a reload, a closed window) ends nothing for the agent, but
    // text streamed so far lives only here.
    this.stopPageHide = deps.onPageHide?.(() => {
      const id = this.state.sessionId;
      if (id) this.recorder.close(id);
    }) ?? (() => {});
    this.timer = new ResponseTimer(
      () => {
        console.warn("[ChatThread] Message timeout - resetting loading state");
        this.set({ loading: false, startTime: null, error: TIMEOUT_TEXT });
      },
      () => this.state.pendingToolIds.size > 0,
      this.now,
    );
    const t = inputs.initialThread;
    this.state = {
      sessionId: t?.sessionId ?? null,
      loading: false,
      error: null,
      pendingToolIds: new Set(),
      title: t?.title ?? null,
      directory: t?.directory ?? deps.store.readLastChatDirectory(inputs.documentPublicId),
      historyLoading: !!t,
      startTime: null,
      messages: [],
      streamingContent: "",
      failedMessageId: null,
      draft: t ? "" : (deps.store.readUnsentMessage(inputs.documentPublicId) ?? ""),
    };
    if (t) this.takeBack(t);
  }

  // ---- view side -------------------------------------------------------------

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  snapshot = (): ThreadSnapshot => this.state;

  private set(patch: Partial<ThreadSnapshot>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  private upsert(message: ChatMessageRecord): void {
    const r = upsertInto(this.state.messages, message, this.state.streamingContent);
    this.set({ messages: r.messages, streamingContent: r.streaming });
  }

  private setPending(update: (ids: Set<string>) => void): void {
    const next = new Set(this.state.pendingToolIds);
    update(next);
    this.set({ pendingToolIds: next });
  }

  setDirectory(directory: string | null): void {
    this.set({ directory });
    if (directory) this.deps.store.writeLastChatDirectory(this.inputs.documentPublicId, directory);
  }

  // ---- a saved thread taken back from the background ------------------------

  private takeBack(t: ChatThreadRecord): void {
    const { store } = this.deps;
    // What streamed since the last stored point is only in the hub's buffer,
    // which stays: should this view go, the background takes up the same events.
    const replay: ChatEvent[] = [];
    this.follow(t.sessionId, (e, key) => {
      replay.push(e);
      if (e.type === "titleGenerated") this.onTitle(e.title);
      // Stored by whoever heard it before, unless nobody did (a reload mid-turn): kept once either way.
      this.recorder.event(t.sessionId, e, key);
    });
    const running = replyInProgress(replay);
    // Followed without a view only because its thread is kept.
    if (!this.view) this.saved = true;
    else store.writeLastChatSession(this.inputs.documentPublicId, t.sessionId);
    if (running) {
      // Set now, not when the history arrives: a reply that ends in between must
      // end this state rather than be followed by it.
      this.saved = true;
      this.startKnown = false;
      this.set({ streamingContent: running.text, pendingToolIds: new Set(running.pendingToolIds), loading: true, startTime: this.now() });
      this.timer.restart();
    }
    // Requests that came while no one was subscribed (a reload mid-turn) are
    // still waited for by the agent: answer them here.
    for (const e of running?.toolRequests ?? []) this.onToolRequest(t.sessionId, e);
    this.loadHistory(t.sessionId);
  }

  /** The stored transcript is what a view shows; it has all this controller kept. */
  private loadHistory(sessionId: string): void {
    this.cancelFrame?.();
    this.set({ historyLoading: true });
    this.cancelFrame = this.deps.nextFrame(() => {
      void this.deps.store.loadChatMessages(sessionId).then((list) => {
        if (this.ended) return;
        if (list.length > 0) this.saved = true;
        // Entries that arrived meanwhile are in the stored list too; the running
        // reply's text stays where it is.
        this.set({ messages: list, historyLoading: false });
      });
    });
  }

  // ---- the session's events ----------------------------------------------------

  /** `replayed` takes the events buffered before this call, which are otherwise handled as they come. */
  private follow(sessionId: string, replayed?: (e: ChatEvent, key: string) => void): void {
    this.unsubscribe?.();
    this.set({ sessionId });
    this.deps.sessions.keep(sessionId, this);
    let replaying = !!replayed;
    this.unsubscribe = this.deps.hub.subscribe(sessionId, (e, key) => (replaying ? replayed?.(e, key) : this.onEvent(sessionId, e, key)));
    replaying = false;
  }

  private onEvent(id: string, e: ChatEvent, key: string): void {
    const cancelled = this.recorder.ignoring;
    // What the event closes is stored first; the screen shows the same entries.
    const stored = this.recorder.event(id, e, key);
    if (cancelled) {
      // The cancelled turn's request: answered, never run.
      if (e.type === "toolRequest" && this.deps.hub.claimToolRequest(e.requestId)) void this.answer(id, toolEntry(e), fail("Request cancelled"));
      return;
    }
    switch (e.type) {
      case "streamChunk":
        if (e.done) return this.endReply(stored[0], true);
        if (this.state.loading) this.timer.restart();
        if (e.chunk === "") return;
        this.set({ streamingContent: this.state.streamingContent + e.chunk, pendingToolIds: new Set() });
        return;
      case "toolRequest":
        this.showClosed(stored);
        return this.onToolRequest(id, e);
      case "toolUse":
        this.timer.restart();
        this.showClosed(stored);
        return this.setPending((s) => s.add(e.requestId));
      case "error":
        this.endReply(stored[0], false);
        return this.set({ error: e.error });
      case "titleGenerated":
        if (this.state.loading) this.timer.restart();
        return this.onTitle(e.title);
    }
  }

  private onTitle(title: string): void {
    if (!title) return;
    this.set({ title });
    this.saveThread(false);
    this.saved = true;
  }

  /** Entries the recorder closed and stored: the streamed text becomes its message on screen too. */
  private showClosed(entries: ChatMessageRecord[]): void {
    if (entries.some((m) => m.type !== "tool_use")) this.set({ streamingContent: "" });
    for (const m of entries) if (!this.state.messages.some((x) => x.id === m.id)) this.upsert(m);
  }

  /** The reply's end, by its done chunk or an error: its text becomes a message. */
  private endReply(text: ChatMessageRecord | undefined, done: boolean): void {
    this.timer.stop();
    this.hold.endTurn();
    if (text) {
      const started = this.state.startTime;
      const timed = done && started !== null && this.startKnown;
      this.set({ streamingContent: "" });
      this.upsert({ ...text, ...(timed ? { elapsedTime: (this.now() - started) / 1000 } : {}) });
    }
    this.set({ streamingContent: "", loading: false, startTime: null, pendingToolIds: new Set() });
    if (done && this.saved && !this.deleted) this.saveThread(true);
  }

  private onToolRequest(id: string, e: ToolRequest): void {
    if (!this.deps.hub.claimToolRequest(e.requestId)) return;
    this.timer.restart();
    void this.runTool(id, e);
  }

  private async runTool(id: string, e: ToolRequest): Promise<void> {
    console.log("[ChatThread] Tool request received:", e.toolName, e.requestId);
    const entry = toolEntry(e);
    if (!this.state.messages.some((m) => m.id === entry.id)) this.upsert(entry);
    this.setPending((s) => s.add(e.requestId));
    let result: ToolResult;
    try {
      // The editor of the view on screen, if any; without one the runner finds the document.
      const editor = this.view ? this.view.editor() : undefined;
      result = await this.deps.runner.run(this.toolSession(id), { requestId: e.requestId, toolName: e.toolName, input: e.toolInput }, this.hold, editor);
    } catch (err) {
      result = fail(errorText(err));
    }
    this.setPending((s) => s.delete(e.requestId));
    await this.answer(id, entry, result);
  }

  /** What the agent's tools see of the document; the runner keeps the emoji they change. */
  private toolSession(sessionId: string): ToolSession {
    const { documentPublicId, documentTitle, documentEmojiIcon, userPublicID } = this.inputs;
    if (this.tools?.sessionId !== sessionId) this.tools = { sessionId, documentPublicId, documentTitle, documentEmojiIcon, userPublicID };
    return this.tools;
  }

  /** The result on the entry shown and stored, then to the agent. */
  private async answer(sessionId: string, entry: ChatMessageRecord, result: ToolResult): Promise<void> {
    if (this.state.messages.some((m) => m.id === entry.id)) this.upsert(markToolAnswered(entry, result));
    updateStored(this.deps.store, sessionId, entry.id, (m) => markToolAnswered(m, result));
    try {
      await this.deps.hub.submitToolResult({ sessionId, requestId: entry.id, result });
    } catch (err) {
      console.warn("[ChatThread] Failed to submit tool result:", err);
    }
  }

  // ---- send, cancel, retry -----------------------------------------------------

  async send(text: string, attachments: FileAttachment[] | undefined, options: SendOptions): Promise<void> {
    const { hub, store, review } = this.deps;
    const doc = this.inputs;
    this.recorder.resume();
    this.cancelBeforeStart = false;
    // Text of a reply that never ended stays its own message, on screen and stored alike.
    const unended = this.state.sessionId ? this.recorder.close(this.state.sessionId) : null;
    this.set({ streamingContent: "" });
    if (unended) this.upsert(unended);
    const message = userMessage(text, attachments, this.now());
    this.upsert(message);
    if (this.state.draft) {
      store.keepUnsentMessage(doc.documentPublicId, null);
      this.set({ draft: "" });
    }
    const beforeTurn = doc.getYDoc();
    if (beforeTurn) void review.saveCheckpoint(doc.documentPublicId, message.id, beforeTurn).catch((err) => console.warn("[ChatThread] Could not keep a checkpoint:", err));
    this.startKnown = true;
    this.set({ loading: true, error: null, failedMessageId: null, streamingContent: "", pendingToolIds: new Set(), startTime: this.now() });
    this.timer.restart();
    const common = { message: text, model: options.model, userProvidedDirectory: this.state.directory, attachments, permissionMode: options.permissionMode };
    // The bytes are kept before the message goes: a window closed right after
    // the send must not leave a message whose attachments were never written.
    if (attachments?.length) await store.saveAttachments(attachments);
    const existing = this.state.sessionId;
    let id = existing;
    if (!id) {
      this.starting = true;
      try {
        id = await hub.startSession({ documentPublicId: doc.documentPublicId, documentTitle: doc.documentTitle, ...common });
      } catch (err) {
        this.sendFailed(message, `Failed to start chat session: ${errorText(err)}`);
        if (!this.view) this.end();
        return;
      } finally {
        this.starting = false;
      }
      // Stored before the reply, which may have come before the shell's answer
      // and waits in the hub until this controller follows the session.
      this.appendStored(id, [message]);
      if (this.cancelBeforeStart) {
        // The user cancelled while the session was starting: stop its reply now.
        this.recorder.cancel();
        void hub.cancelRequest(id).catch(() => {});
      }
      this.follow(id);
    }
    review.beginTurn(id, message.id);
    // The agent hears of the edits the user rejected since its last turn.
    const note = existing && beforeTurn ? review.rejectionNote(beforeTurn, id) : null;
    const told = note?.text ? { ...common, message: note.text + text } : common;
    if (!this.saved) {
      this.saved = true;
      this.saveThread(true);
      if (this.view) store.writeLastChatSession(doc.documentPublicId, id);
    } else {
      this.saveThread(true);
    }
    if (!existing) {
      if (this.cancelBeforeStart) this.appendStored(id, cancelEntries("", this.now()));
      return;
    }
    this.appendStored(id, [message]);
    try {
      await hub.sendMessage({ sessionId: id, ...told });
      note?.markTold();
    } catch (first) {
      // The shell or its agent process lost the session (a restart, a crash):
      // take it up again under the same id, which also restarts the agent.
      try {
        await hub.startSession({ documentPublicId: doc.documentPublicId, documentTitle: doc.documentTitle, sessionId: id, ...told });
        note?.markTold();
      } catch (err) {
        console.error("[ChatThread] Failed to send message:", err);
        this.sendFailed(message, `Failed to send message: ${errorText(/session.*not found/i.test(errorText(first)) ? err : first)}`, id);
      }
    }
  }

  /** The message stays in the thread, marked as not sent, for Retry. */
  private sendFailed(message: ChatMessageRecord, error: string, sessionId?: string): void {
    this.timer.stop();
    const failed: ChatMessageRecord = { ...message, failed: true };
    this.upsert(failed);
    if (sessionId) updateStored(this.deps.store, sessionId, message.id, (m) => ({ ...m, failed: true }));
    this.set({ error, loading: false, startTime: null, failedMessageId: message.id });
  }

  cancel(): void {
    const id = this.state.sessionId;
    this.recorder.cancel();
    this.timer.stop();
    const entries = cancelEntries(this.state.streamingContent, this.now());
    this.set({ streamingContent: "" });
    for (const m of entries) this.upsert(m);
    this.set({ loading: false, startTime: null, pendingToolIds: new Set() });
    if (!id) {
      // Still starting: the session's reply is cancelled as soon as its id is known.
      this.cancelBeforeStart = true;
      return;
    }
    this.appendStored(id, entries);
    void this.deps.hub.cancelRequest(id).catch(() => {});
  }

  /** Sends again the message that did not go, whether it failed now or before a reopen. */
  retry(options: SendOptions): void {
    const failedId = this.state.failedMessageId ?? this.state.messages.findLast((m) => m.failed)?.id;
    this.set({ error: null });
    const failed = this.state.messages.find((m) => m.id === failedId);
    if (!failed) return;
    this.set({ failedMessageId: null, messages: this.state.messages.filter((m) => m.id !== failed.id) });
    const id = this.state.sessionId;
    if (id) removeStored(this.deps.store, id, failed.id);
    const attachments = failed.attachments?.filter((a): a is FileAttachment => "data" in a);
    void this.send(failed.content ?? "", attachments?.length ? attachments : undefined, options);
  }

  // ---- leaving ---------------------------------------------------------------------

  exit(): void {
    this.timer.stop();
    const id = this.state.sessionId;
    // A conversation that never started has no thread to keep its message in:
    // the document's next conversation offers it in the composer.
    const unsent = id ? undefined : this.state.messages.find((m) => m.failed && m.role === "user");
    if (unsent?.content) this.deps.store.keepUnsentMessage(this.inputs.documentPublicId, unsent.content);
    // A thread whose history has not loaded yet is not empty: only what is
    // known to be empty goes.
    const used = this.state.messages.length > 0 || this.state.historyLoading || (id !== null && this.deps.store.readChatMessages(id).length > 0);
    if (id && used) this.saveThread(false);
    else if (id) {
      this.deps.store.deleteChatThread(this.inputs.documentPublicId, id);
      this.saved = false;
      // Nothing was said: the session is not worth following.
      this.end();
    }
    this.deps.store.writeLastChatSession(this.inputs.documentPublicId, null);
  }

  async remove(): Promise<void> {
    this.timer.stop();
    const id = this.state.sessionId;
    // A deleted thread's session ends here; it never goes on in the background.
    this.deleted = true;
    this.end();
    if (id) {
      this.deps.store.deleteChatThread(this.inputs.documentPublicId, id);
      try {
        await this.deps.hub.stopSession(id);
      } catch {
        /* the session may already be gone */
      }
    }
    this.deps.store.writeLastChatSession(this.inputs.documentPublicId, null);
  }

  /** A view shows this thread (again): tools run in its editor, the snapshot reaches it. */
  attach(view: ThreadView, inputs: ThreadInputs): void {
    this.view = view;
    this.inputs = { ...inputs, initialThread: this.inputs.initialThread };
    if (this.tools) Object.assign(this.tools, { documentTitle: inputs.documentTitle, documentEmojiIcon: inputs.documentEmojiIcon });
    if (this.state.loading) this.timer.restart();
    const id = this.state.sessionId;
    if (!id) return;
    this.deps.store.writeLastChatSession(inputs.documentPublicId, id);
    this.loadHistory(id);
  }

  /**
   * The view is gone. The agent may still be working, so a saved session goes
   * on here without it: the same controller runs its tools headless and keeps
   * its transcript until a view attaches again.
   */
  detach(): void {
    this.view = null;
    // The watch is the user's: nobody would see its time-out.
    this.timer.stop();
    const id = this.state.sessionId;
    // A session still starting carries on once it exists (see send).
    if (id ? !this.saved || this.deleted : !this.starting) this.end();
  }

  get hasView(): boolean {
    return this.view !== null;
  }

  /** Stops following the session for good. */
  end(): void {
    if (this.ended) return;
    this.ended = true;
    this.timer.stop();
    this.stopPageHide();
    this.cancelFrame?.();
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.hold.release();
    const id = this.state.sessionId;
    if (id) this.deps.sessions.drop(id, this);
  }

  private saveThread(touched: boolean): void {
    const { sessionId, title, directory } = this.state;
    if (sessionId) saveThreadRecord(this.deps.store, this.inputs.documentPublicId, { sessionId, title, directory }, touched, this.now());
  }

  private appendStored(id: string, entries: ChatMessageRecord[]): void {
    appendStored(this.deps.store, id, entries);
  }
}
