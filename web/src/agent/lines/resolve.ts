/**
 * Resolves an agent line number against N lines: negative k stands for
 * N + 1 + k. Returns the number or the failure text.
 */
export function resolveLine(raw: unknown, n: number): { line: number } | { error: string } {
  const k = typeof raw === "string" && raw.trim() !== "" ? Number(raw) : raw;
  if (typeof k !== "number" || !Number.isInteger(k)) {
    return { error: `Invalid line: ${String(raw)}. Line numbers must be integers.` };
  }
  if (k >= 0) return { line: k };
  if (k < -(n + 1)) {
    return { error: `Invalid line: ${k}. Document has ${n} line(s), so valid negative indices are -${n + 1} to -1.` };
  }
  return { line: n + 1 + k };
}

type LineMode = "view" | "headless";

/** "valid line numbers are" in view mode, "valid lines are" in headless mode. */
export function validLinesPhrase(mode: LineMode): string {
  return mode === "view" ? "valid line numbers are" : "valid lines are";
}
