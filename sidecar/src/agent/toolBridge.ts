import { randomUUID } from "node:crypto";

const ABANDONED_KEPT = 256;
/** A closed or reloaded window never answers; the agent gets an error result instead of waiting forever. */
export const TOOL_ANSWER_TIMEOUT_MS = 120_000;

type Pending = {
  sessionId: string;
  resolve: (result: unknown) => void;
  reject: (err: Error) => void;
  timer: ReturnType<typeof setTimeout>;
};
export type SendToolRequest = (params: { session_id: string; request_id: string; tool_name: string; tool_input: unknown }) => void;

/** Carries document tool calls to the shell as "tool_request" and matches each "tool_result" to its call. */
export class ToolBridge {
  private readonly pending = new Map<string, Pending>();
  private readonly abandoned = new Map<string, string>(); // request id -> session id

  constructor(
    private readonly send: SendToolRequest,
    private readonly answerTimeoutMs = TOOL_ANSWER_TIMEOUT_MS,
  ) {}

  call(sessionId: string, toolName: string, input: unknown): Promise<unknown> {
    const requestId = randomUUID();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        if (!this.pending.has(requestId)) return;
        this.giveUp(requestId, sessionId);
        const seconds = Math.round(this.answerTimeoutMs / 1000);
        reject(
          new Error(
            `The editor did not answer ${toolName} within ${seconds} seconds (the window may have been closed or reloaded). The change may not have been made; read the document before trying again.`,
          ),
        );
      }, this.answerTimeoutMs);
      this.pending.set(requestId, { sessionId, resolve, reject, timer });
      this.send({ session_id: sessionId, request_id: requestId, tool_name: toolName, tool_input: input ?? {} });
    });
  }

  /**
   * "late" when the call was given up (cancelled, session stopped) while the editor was still working on it:
   * its answer is expected and harmless. "unknown" when no such call exists (or it was answered already).
   */
  answer(sessionId: string, requestId: string, result: unknown): "answered" | "late" | "unknown" {
    const p = this.pending.get(requestId);
    if (!p || p.sessionId !== sessionId) return this.abandoned.get(requestId) === sessionId ? "late" : "unknown";
    this.pending.delete(requestId);
    clearTimeout(p.timer);
    p.resolve(result);
    return "answered";
  }

  abandon(sessionId: string, reason: string): void {
    for (const [id, p] of this.pending) {
      if (p.sessionId !== sessionId) continue;
      this.giveUp(id, sessionId);
      p.reject(new Error(reason));
    }
  }

  /** Forgets a pending call; an answer that still comes is then "late", not "unknown". */
  private giveUp(requestId: string, sessionId: string): void {
    const p = this.pending.get(requestId);
    if (p) clearTimeout(p.timer);
    this.pending.delete(requestId);
    this.abandoned.set(requestId, sessionId);
    // Only recent ones matter; the editor answers within moments or not at all.
    for (const id of this.abandoned.keys()) {
      if (this.abandoned.size <= ABANDONED_KEPT) break;
      this.abandoned.delete(id);
    }
  }
}
