// One conversation, without React, for as long as its session goes on: the
// controller is what the thread's view subscribes to and the only writer of its
// stored transcript (the hub only delivers events). Read in layers: the
// snapshot (threadState.ts), the tool requests (threadTools.ts), a turn's life
// from send to the reply's end (threadTurn.ts), and here the thread's place in
// the window: taken up from a saved record, shown by a view, carried on when the
// view goes (the background executor keeps the controller, and a view opening
// the thread again attaches to the same one), closed, deleted.
import { replyInProgress } from "./replyInProgress";
import { ThreadTurn } from "./threadTurn";
import type { SendOptions, ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView } from "./threadTypes";
import type { ChatEvent, ChatThreadRecord } from "./types";

export type { SendOptions, ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView };
export { RESPONSE_TIMEOUT_MS, TOOL_SILENCE_LIMIT_MS } from "./responseTimer";
export { TIMEOUT_TEXT } from "./threadTools";

export class ThreadController extends ThreadTurn {
  /** Nothing goes on: the thread was deleted, or left without a session worth keeping. */
  private ended = false;
  private readonly stopPageHide: () => void;
  private cancelFrame: (() => void) | null = null;

  constructor(deps: ThreadControllerDeps, inputs: ThreadInputs, view: ThreadView | null) {
    const t = inputs.initialThread;
    super(deps, inputs, view, {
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
    });
    // The page going (a reload, a closed window) ends nothing for the agent, but
    // text streamed so far lives only here.
    this.stopPageHide =
      deps.onPageHide?.(() => {
        const id = this.state.sessionId;
        if (id) this.recorder.close(id);
      }) ?? (() => {});
    if (t) this.takeBack(t);
  }

  setDirectory(directory: string | null): void {
    this.set({ directory });
    if (directory) this.deps.store.writeLastChatDirectory(this.inputs.documentPublicId, directory);
  }

  // ---- a saved thread taken up --------------------------------------------------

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

  protected followed(sessionId: string): void {
    this.deps.sessions.keep(sessionId, this);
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
}
