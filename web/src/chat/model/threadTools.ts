// The agent's tool requests of a thread: claimed once across the window, run by
// the window's one runner (in the editor of the view on screen, else headless),
// and answered exactly once, the answer kept on the entry shown and stored.
import { errorText, fail, type ToolResult } from "../../agent";
import { ResponseTimer } from "./responseTimer";
import { ThreadState } from "./threadState";
import type { ThreadControllerDeps, ThreadInputs, ThreadSnapshot, ThreadView } from "./threadTypes";
import { DocumentHold, type ToolSession } from "./toolRunner";
import { markToolAnswered, toolEntry, updateStored } from "./transcript";
import type { ChatEvent, ChatMessageRecord } from "./types";

type ToolRequest = Extract<ChatEvent, { type: "toolRequest" }>;

export const TIMEOUT_TEXT = "Response timeout - the assistant may have stopped responding";

export class ThreadTools extends ThreadState {
  protected readonly now: () => number;
  protected readonly timer: ResponseTimer;
  /** The document held while a tool runs without an editor, given back at the turn's end. */
  readonly hold: DocumentHold;
  protected tools: ToolSession | null = null;

  constructor(
    protected readonly deps: ThreadControllerDeps,
    protected inputs: ThreadInputs,
    protected view: ThreadView | null,
    initial: ThreadSnapshot,
  ) {
    super(initial);
    this.now = deps.now ?? Date.now;
    this.hold = new DocumentHold(inputs.documentPublicId);
    this.timer = new ResponseTimer(
      () => {
        console.warn("[ChatThread] Message timeout - resetting loading state");
        this.set({ loading: false, startTime: null, error: TIMEOUT_TEXT });
      },
      () => this.state.pendingToolIds.size > 0,
      this.now,
    );
  }

  protected onToolRequest(id: string, e: ToolRequest): void {
    if (!this.deps.hub.claimToolRequest(e.requestId)) return;
    this.timer.restart();
    void this.runTool(id, e);
  }

  protected async runTool(id: string, e: ToolRequest): Promise<void> {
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
  protected async answer(sessionId: string, entry: ChatMessageRecord, result: ToolResult): Promise<void> {
    if (this.state.messages.some((m) => m.id === entry.id)) this.upsert(markToolAnswered(entry, result));
    updateStored(this.deps.store, sessionId, entry.id, (m) => markToolAnswered(m, result));
    try {
      await this.deps.hub.submitToolResult({ sessionId, requestId: entry.id, result });
    } catch (err) {
      console.warn("[ChatThread] Failed to submit tool result:", err);
    }
  }
}
