// The window's chat sessions, one ThreadController each, whether a view shows
// the thread or not. A view opening a thread attaches to the session's
// controller if it is still going; when the view goes, the same controller runs
// the agent's document tool requests headless (one runner for both) and keeps
// the transcript, so nothing changes hands between objects. The document is
// held only while a turn is running (see DocumentHold).
import { ThreadController } from "./threadController";
import type { ThreadControllerDeps, ThreadInputs, ThreadView } from "./threadTypes";
import { type RegistryLike, ToolRunner, type ToolRunnerDeps } from "./toolRunner";
import { TranscriptRecorder } from "./transcriptRecorder";
import type { BackgroundSession } from "./types";

export type { RegistryLike };

export interface BackgroundExecutorDeps extends ToolRunnerDeps, Partial<Pick<ThreadControllerDeps, "review" | "nextFrame" | "onPageHide">> {
  hub: ThreadControllerDeps["hub"] & { unfollowedSessions?(): string[] };
  store: ThreadControllerDeps["store"];
}

/** A session with no view never sends, so it never needs the review's turn steps. */
const NO_REVIEW: ThreadControllerDeps["review"] = {
  beginTurn: () => {},
  saveCheckpoint: async () => {},
  rejectionNote: () => ({ text: "", markTold: () => {} }),
};

export class BackgroundExecutor {
  private readonly controllers = new Map<string, ThreadController>();
  readonly runner: ToolRunner;
  private readonly controllerDeps: ThreadControllerDeps;
  private readonly stopPageHide: (() => void) | undefined;

  constructor(private readonly deps: BackgroundExecutorDeps) {
    this.runner = new ToolRunner(deps);
    this.stopPageHide = deps.onPageHide?.(() => this.keepUnfollowed());
    this.controllerDeps = {
      hub: deps.hub,
      store: deps.store,
      runner: this.runner,
      review: deps.review ?? NO_REVIEW,
      nextFrame: deps.nextFrame ?? ((run) => (run(), () => {})),
      onPageHide: deps.onPageHide,
      now: deps.now,
      sessions: {
        keep: (id, c) => void this.controllers.set(id, c),
        drop: (id, c) => {
          if (this.controllers.get(id) === c) this.controllers.delete(id);
        },
      },
    };
  }

  /** The controller for a view: the session's own if it is still going, else a new one. */
  open(inputs: ThreadInputs, view: ThreadView): ThreadController {
    const id = inputs.initialThread?.sessionId;
    const going = id ? this.controllers.get(id) : undefined;
    if (going) {
      going.attach(view, inputs);
      return going;
    }
    return new ThreadController(this.controllerDeps, inputs, view);
  }

  /** Follows a saved session no view shows (a developer's console, a test). */
  register(session: BackgroundSession): void {
    if (this.controllers.has(session.sessionId)) return;
    const { sessionId, directory, ...doc } = session;
    const stored = this.controllerDeps.store.readChatThreads(doc.documentPublicId).find((t) => t.sessionId === sessionId);
    const inputs: ThreadInputs = {
      ...doc,
      getYDoc: () => null,
      initialThread: stored ?? { sessionId, title: null, directory, lastMessageTime: 0, createdAt: 0 },
    };
    // The hub replays the session's buffered events as the controller follows it.
    new ThreadController(this.controllerDeps, inputs, null);
  }

  unregister(sessionId: string): void {
    this.controllers.get(sessionId)?.end();
  }

  isBackgrounded(sessionId: string): boolean {
    const c = this.controllers.get(sessionId);
    return !!c && !c.hasView;
  }

  /** Whether the session currently holds a reference on its document. */
  holdsDocument(sessionId: string): boolean {
    return this.controllers.get(sessionId)?.hold.held != null;
  }

  /**
   * The page is going: a session that carried on after a reload and that no
   * controller follows yet has its replies only in the hub's buffer. They are
   * stored as a controller would store them (same ids, so nothing twice);
   * its tool requests are kept as entries, never run.
   */
  private keepUnfollowed(): void {
    for (const id of this.deps.hub.unfollowedSessions?.() ?? []) {
      if (this.controllers.has(id)) continue;
      const recorder = new TranscriptRecorder(this.deps.store);
      this.deps.hub.subscribe(id, (e, key) => void recorder.event(id, e, key))();
      recorder.close(id);
    }
  }

  destroy(): void {
    this.stopPageHide?.();
    for (const c of [...this.controllers.values()]) c.end();
    this.runner.destroy();
  }
}
