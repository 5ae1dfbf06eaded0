// Messages between the search index and its worker. SQLite lives only in the worker.

export type BindValue = string | number | null | bigint | Uint8Array;

export type WorkerRequest =
  | {
      id: number;
      type: "exec";
      sql: string;
      bind?: BindValue[];
      rowMode?: "array" | "object";
      returnValue?: "resultRows";
    }
  /** Statements run in order as one transaction: all of them take effect or none. */
  | { id: number; type: "batch"; statements: { sql: string; bind?: BindValue[] }[] }
  | { id: number; type: "close" }
  /** The sentences of a document's stored content, answered as `resultRows`. */
  | { id: number; type: "contentSentences"; publicID: string };

type InitErrorType = "concurrent-tab" | "general";

/** Where the database lives: the file pool, or memory (restored from a saved image or empty). */
export type StorageMode = "opfs" | "memory-restored" | "memory";

export type WorkerMessage =
  | { type: "initialized"; storage?: StorageMode }
  | { type: "init-error"; error: string; errorType: InitErrorType }
  | { id: number; result: { resultRows?: unknown[] } | Record<string, never> }
  | { id: number; error: string };

const CONCURRENT_MARKERS = ["NoModificationAllowedError", "Access Handles cannot be created", "InvalidStateError", "result code 266"];

export function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message || err.name;
  return String(err);
}

export function mentionsConcurrentAccess(err: unknown): boolean {
  const text = err instanceof Error ? `${err.name} ${err.message}` : String(err);
  return CONCURRENT_MARKERS.some((m) => text.includes(m));
}

/** A failure to start: another window holding the database, or anything else. */
export function classifyInitError(err: unknown): InitErrorType {
  const isDomException = typeof DOMException !== "undefined" && err instanceof DOMException;
  return isDomException || mentionsConcurrentAccess(err) ? "concurrent-tab" : "general";
}
