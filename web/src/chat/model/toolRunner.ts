// The one place an agent's document tool request is carried out, for a thread on
// screen and for one that is not alike. The mode follows the document, not the
// caller: an open editor that holds the document is edited through (view mode,
// so the user sees and can undo the change); otherwise the document is opened
// headless from the registry and held until the session's turn ends.
import * as Y from "yjs";
import { DocumentAccessor, errorText, fail, type OperationContext, type ToolResult } from "../../agent";
import { getDocumentFragment } from "../../document";
import { watchReview } from "../../review/model";
import type { ChatStore } from "./chatStore";
import type { OpenEditor } from "./openEditors";
import { EDITING_TOOLS, executeDocumentTool } from "./toolExecution";
import { bareToolName } from "./toolNames";

export interface RegistryLike {
  acquire(publicID: string): unknown;
  release(publicID: string): void;
  get(publicID: string): { getYDoc(): Y.Doc; getState?(): { error: Error | null } } | null;
  ensureInitialized(publicID: string): Promise<void>;
}

export interface ToolRunnerDeps {
  /** The registry current at the time of the call (it is replaced when the sign-in changes). */
  registry(): RegistryLike | null;
  /** The editor open on a document in this window, if any. */
  editors: { get(documentPublicId: string): OpenEditor | null };
  store: Pick<ChatStore, "readChatMessages">;
  /** The document metadata update; resolves with the service's status. */
  updateDocument(publicID: string, body: { emojiIcon?: string; updatedEditedAt?: string }): Promise<{ status: number }>;
  isLocalDocument(publicID: string): Promise<boolean>;
  now?: () => number;
  /** Delay after the last edit of a local document before its record (and search index) is refreshed. */
  touchDelayMs?: number;
}

export interface ToolSession {
  sessionId: string;
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string;
  userPublicID: string;
}

interface ToolCall {
  requestId: string;
  toolName: string;
  input: Record<string, unknown>;
}

/**
 * A session's hold on its document while headless: taken at the turn's first
 * headless request, given back when the turn ends, so closed threads do not
 * keep documents and their sockets open for the life of the window.
 */
export class DocumentHold {
  held: RegistryLike | null = null;
  inFlight = 0;
  private releaseWhenIdle = false;

  constructor(private readonly documentPublicId: string) {}

  take(registry: RegistryLike): void {
    if (this.held) return;
    registry.acquire(this.documentPublicId);
    this.held = registry;
  }

  /** The turn ended: the document goes once no call is still using it. */
  endTurn(): void {
    if (this.inFlight > 0) this.releaseWhenIdle = true;
    else this.release();
  }

  callDone(): void {
    this.inFlight--;
    if (this.releaseWhenIdle && this.inFlight === 0) this.release();
  }

  release(): void {
    this.releaseWhenIdle = false;
    const held = this.held;
    this.held = null;
    held?.release(this.documentPublicId);
  }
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

const NO_EDITOR = "Editor view not available";

export class ToolRunner {
  private readonly touchTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private readonly now: () => number;

  constructor(private readonly deps: ToolRunnerDeps) {
    this.now = deps.now ?? Date.now;
  }

  /**
   * Runs one request and never throws. `editor` is the editor the caller holds
   * for the document (a thread on screen passes its own), else the window's.
   */
  async run(session: ToolSession, call: ToolCall, hold: DocumentHold, editor?: OpenEditor | null): Promise<ToolResult> {
    hold.inFlight++;
    try {
      return await this.runOnce(session, call, hold, editor);
    } catch (e) {
      return fail(errorText(e));
    } finally {
      hold.callDone();
    }
  }

  private async runOnce(session: ToolSession, call: ToolCall, hold: DocumentHold, given?: OpenEditor | null): Promise<ToolResult> {
    const docId = session.documentPublicId;
    const bare = bareToolName(call.toolName);
    const editorNow = () => given ?? this.deps.editors.get(docId);
    let ctx: OperationContext;
    const editor = editorNow();
    if (editor) {
      ctx = { target: { mode: "view", view: editor.view, ydoc: editor.ydoc }, session: info(session) };
    } else {
      const registry = this.deps.registry();
      if (!registry) {
        // The upload needs only the document's id, not its content. A thread on
        // screen names what the user can act on: its editor.
        if (bare !== "upload_image") return fail(given === null ? NO_EDITOR : "DocumentManager not available");
        ctx = { target: { mode: "headless", accessor: new DocumentAccessor(new Y.Doc()) }, session: info(session) };
      } else {
        hold.take(registry);
        try {
          await registry.ensureInitialized(docId);
        } catch (e) {
          return fail(`Could not open the document: ${errorText(e)}`);
        }
        // The view may have opened while the document was loading.
        const opened = editorNow();
        const manager = registry.get(docId);
        if (opened) ctx = { target: { mode: "view", view: opened.view, ydoc: opened.ydoc }, session: info(session) };
        else if (!manager) return fail("DocumentManager not available");
        else if (!loaded(manager)) return fail(`Could not open the document: ${manager.getState?.().error?.message}`);
        else {
          // Opened here without an editor: the review's upkeep joins it, as the
          // editor's review plugin does for a document on screen.
          watchReview(manager.getYDoc());
          ctx = { target: { mode: "headless", accessor: new DocumentAccessor(manager.getYDoc()) }, session: info(session) };
        }
      }
    }
    const viewEmoji = ctx.target.mode === "view" ? editorNow()?.changeEmoji : undefined;
    ctx.changeEmoji = async (emoji) => {
      if (viewEmoji) await viewEmoji(emoji);
      else await this.updateEmoji(docId, emoji);
      session.documentEmojiIcon = emoji;
    };
    const result = await executeDocumentTool(call.toolName, call.input, ctx, { chatSessionId: session.sessionId, toolUseId: call.requestId }, this.deps.store);
    if (result.success && EDITING_TOOLS.has(bare)) this.touchLocalDocument(docId);
    return result;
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
            console.warn("[ToolRunner] Could not refresh the edited document's record:", errorText(e));
          }
        })();
      }, delay),
    );
  }

  destroy(): void {
    for (const timer of this.touchTimers.values()) clearTimeout(timer);
    this.touchTimers.clear();
  }
}

function info(session: ToolSession) {
  return {
    documentPublicId: session.documentPublicId,
    documentTitle: session.documentTitle,
    documentEmojiIcon: session.documentEmojiIcon,
    userPublicID: session.userPublicID,
  };
}
