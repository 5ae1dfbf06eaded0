import { randomUUID } from "node:crypto";

type Pending = { sessionId: string; resolve: (result: unknown) => void; reject: (err: Error) => void };
export type SendToolRequest = (params: { session_id: string; request_id: string; tool_name: string; tool_input: unknown }) => void;

/** Carries document tool calls to the shell as "tool_request" and matches each "tool_result" to its call. */
export class ToolBridge {
  private readonly pending = new Map<string, Pending>();

  constructor(private readonly send: SendToolRequest) {}

  call(sessionId: string, toolName: string, input: unknown): Promise<unknown> {
    const requestId = randomUUID();
    return new Promise((resolve, reject) => {
      this.pending.set(requestId, { sessionId, resolve, reject });
      this.send({ session_id: sessionId, request_id: requestId, tool_name: toolName, tool_input: input ?? {} });
    });
  }

  /** Returns false when no call of that session waits under that id (already answered, or cancelled). */
  answer(sessionId: string, requestId: string, result: unknown): boolean {
    const p = this.pending.get(requestId);
    if (!p || p.sessionId !== sessionId) return false;
    this.pending.delete(requestId);
    p.resolve(result);
    return true;
  }

  abandon(sessionId: string, reason: string): void {
    for (const [id, p] of this.pending) {
      if (p.sessionId !== sessionId) continue;
      this.pending.delete(id);
      p.reject(new Error(reason));
    }
  }

  waiting(sessionId: string): number {
    return [...this.pending.values()].filter((p) => p.sessionId === sessionId).length;
  }
}
