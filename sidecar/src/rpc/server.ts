import { log } from "../log";
import { RpcCode, RpcError, toRpcError } from "./errors";
import type { LineWriter } from "./wire";

export interface Reply {
  readonly answered: boolean;
  ok(result: unknown): void;
  fail(err: unknown): void;
}

export type Handler = (params: unknown, reply: Reply) => void | Promise<void>;

/** Reads request lines, dispatches them by method and answers each one exactly once. */
export class RpcServer {
  constructor(
    private readonly writer: LineWriter,
    private readonly handlers: Record<string, Handler>,
  ) {}

  handleLine(line: string): void {
    let msg: unknown;
    try {
      msg = JSON.parse(line);
    } catch (err) {
      this.writeError(null, new RpcError(RpcCode.parseError, `Could not parse a request line: ${(err as Error).message}`));
      return;
    }
    if (msg === null || typeof msg !== "object" || Array.isArray(msg)) {
      this.writeError(null, new RpcError(RpcCode.invalidRequest, "A request must be a JSON object"));
      return;
    }
    const { method, params, id: rawId } = msg as { method?: unknown; params?: unknown; id?: unknown };
    // Ids go back as strings whatever the shell sent; it reads string ids only.
    const id = typeof rawId === "string" ? rawId : typeof rawId === "number" ? String(rawId) : null;
    const reply = this.reply(id, typeof method === "string" ? method : "?");
    if (typeof method !== "string") {
      reply.fail(new RpcError(RpcCode.invalidRequest, 'A request needs a "method" string'));
      return;
    }
    log(`request ${method}${id ? ` (${id})` : ""}`);
    const handler = Object.hasOwn(this.handlers, method) ? this.handlers[method] : undefined;
    if (!handler) {
      reply.fail(new RpcError(RpcCode.methodNotFound, `Unknown method: ${method}`));
      return;
    }
    try {
      const pending = handler(params, reply);
      if (pending) pending.catch((err) => reply.fail(err));
    } catch (err) {
      reply.fail(err);
    }
  }

  private reply(id: string | null, method: string): Reply {
    let answered = false;
    return {
      get answered() {
        return answered;
      },
      ok: (result) => {
        if (answered) return;
        answered = true;
        if (id !== null) this.writer.send({ jsonrpc: "2.0", result: result ?? {}, id });
      },
      fail: (err) => {
        if (answered) return;
        answered = true;
        const e = toRpcError(err);
        log(`${method} failed: ${e.message}`);
        if (id !== null) this.writeError(id, e);
      },
    };
  }

  private writeError(id: string | null, e: RpcError): void {
    this.writer.send({ jsonrpc: "2.0", error: { code: e.code, message: e.message }, id });
  }
}
