/** The envelope answered to every agent tool request. */
export type ToolResult = { success: true; [field: string]: unknown } | { success: false; error: string };

export function ok(fields: Record<string, unknown> = {}): ToolResult {
  return { success: true, ...fields };
}

export function fail(error: string): ToolResult {
  return { success: false, error };
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

/**
 * Runs an operation so that nothing escapes to the caller: an unexpected
 * exception (a step the editor framework refuses, say) becomes an error result.
 */
export function guarded<A extends unknown[]>(op: (...args: A) => ToolResult): (...args: A) => ToolResult {
  return (...args: A) => {
    try {
      return op(...args);
    } catch (e) {
      return fail(errorText(e));
    }
  };
}
