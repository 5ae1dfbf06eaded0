// JSON-RPC error codes; the shell reads only the message, the code helps anyone reading a transcript.
export const RpcCode = {
  parseError: -32700,
  invalidRequest: -32600,
  methodNotFound: -32601,
  invalidParams: -32602,
  internalError: -32603,
  agentError: -32000,
} as const;

export class RpcError extends Error {
  constructor(
    readonly code: number,
    message: string,
  ) {
    super(message);
  }
}

export const invalidParams = (message: string) => new RpcError(RpcCode.invalidParams, message);
export const agentError = (message: string) => new RpcError(RpcCode.agentError, message);

export function toRpcError(err: unknown): RpcError {
  if (err instanceof RpcError) return err;
  const message = err instanceof Error ? err.message : String(err);
  return new RpcError(RpcCode.internalError, message || "Unknown error in the agent sidecar");
}
