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
