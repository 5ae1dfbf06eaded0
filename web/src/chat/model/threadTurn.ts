// A turn's life, top to bottom: the user's send (or retry), the session's events
// as they come (text, tool calls, the reply's end or error, a title), and a
// cancel. What the events close goes to the stored transcript first, through
// this thread's recorder, and the screen shows the same entries.
import { errorText, fail } from "../../agent";
import { ThreadTools } from "./threadTools";
import type { SendOptions, ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView } from "./threadTypes";
import { appendStored, cancelEntries, removeStored, saveThreadRecord, toolEntry, updateStored, userMessage } from "./transcript";
import { TranscriptRecorder } from "./transcriptRecorder";
import type { ChatEvent, ChatMessageRecord, FileAttachment } from "./types";

export abstract class ThreadTurn extends ThreadTools {
  protected readonly recorder: TranscriptRecorder;
  protected unsubscribe: (() => void) | null = null;
  protected saved = false;
  protected deleted = false;
  private cancelBeforeStart = false;
  protected starting = false;
  /** A reply taken up mid-way (a reload) has no known start: no elapsed time is claimed for it. */
  protected startKnown = true;

  constructor(deps: ThreadControllerDeps, inputs: ThreadInputs, view: ThreadView | null, initial: ThreadSnapshot) {
    super(deps, inputs, view, initial);
    this.recorder = new TranscriptRecorder(deps.store);
  }

  /** Stops following the session for good. */
  abstract end(): void;

  /** The session is known: the window keeps this controller as its one. */
  protected abstract followed(sessionId: string): void;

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
    if (beforeTurn)
      void review.saveCheckpoint(doc.documentPublicId, message.id, beforeTurn).catch((err) => console.warn("[ChatThread] Could not keep a checkpoint:", err));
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
  protected sendFailed(message: ChatMessageRecord, error: string, sessionId?: string): void {
    this.timer.stop();
    const failed: ChatMessageRecord = { ...message, failed: true };
    this.upsert(failed);
    if (sessionId) updateStored(this.deps.store, sessionId, message.id, (m) => ({ ...m, failed: true }));
    this.set({ error, loading: false, startTime: null, failedMessageId: message.id });
  }

  /** `replayed` takes the events buffered before this call, which are otherwise handled as they come. */
  protected follow(sessionId: string, replayed?: (e: ChatEvent, key: string) => void): void {
    this.unsubscribe?.();
    this.set({ sessionId });
    this.followed(sessionId);
    let replaying = !!replayed;
    this.unsubscribe = this.deps.hub.subscribe(sessionId, (e, key) => (replaying ? replayed?.(e, key) : this.onEvent(sessionId, e, key)));
    replaying = false;
  }

  protected onEvent(id: string, e: ChatEvent, key: string): void {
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

  protected onTitle(title: string): void {
    if (!title) return;
    this.set({ title });
    this.saveThread(false);
    this.saved = true;
  }

  /** Entries the recorder closed and stored: the streamed text becomes its message on screen too. */
  protected showClosed(entries: ChatMessageRecord[]): void {
    if (entries.some((m) => m.type !== "tool_use")) this.set({ streamingContent: "" });
    for (const m of entries) if (!this.state.messages.some((x) => x.id === m.id)) this.upsert(m);
  }

  /** The reply's end, by its done chunk or an error: its text becomes a message. */
  protected endReply(text: ChatMessageRecord | undefined, done: boolean): void {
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

  protected saveThread(touched: boolean): void {
    const { sessionId, title, directory } = this.state;
    if (sessionId) saveThreadRecord(this.deps.store, this.inputs.documentPublicId, { sessionId, title, directory }, touched, this.now());
  }

  protected appendStored(id: string, entries: ChatMessageRecord[]): void {
    appendStored(this.deps.store, id, entries);
  }
}
