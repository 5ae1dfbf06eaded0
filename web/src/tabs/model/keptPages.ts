// Which document pages stay mounted while another one is shown. Rebuilding the
// editor of a long document costs seconds; a page kept alive behind `display: none`
// comes back with its view, selection, undo history and sync binding untouched.
// The shown page is always kept; the others, most recently shown first, while they
// are open tabs and within a count and a block budget (each kept editor holds its
// whole document's DOM).

interface KeepLimits {
  /** Pages kept besides the shown one. */
  hiddenPages: number;
  /** Top-level blocks all hidden pages may hold together. */
  hiddenBlocks: number;
}

export const DEFAULT_KEEP_LIMITS: KeepLimits = { hiddenPages: 3, hiddenBlocks: 20_000 };

interface KeepInput {
  /** The document shown now, or null on another page (home). */
  shown: string | null;
  /** Documents that may be kept hidden (the open tabs); none when tabs are off. */
  open: ReadonlySet<string>;
  /** The size of a kept document in top-level blocks; unknown sizes count as 0. */
  blocksOf: (id: string) => number;
  limits: KeepLimits;
}

/**
 * The ids to keep, most recently shown first, given the previous list (in the
 * same order). The shown document comes first; a page dropped is never brought back
 * here, since its editor is gone: showing it again builds it anew.
 */
export function keptPages(previous: readonly string[], input: KeepInput): string[] {
  const { shown, open, blocksOf, limits } = input;
  const hidden = previous.filter((id) => id !== shown && open.has(id));
  const sizes = hidden.map((id) => Math.max(0, blocksOf(id) || 0));
  let blocks = sizes.reduce((a, b) => a + b, 0);
  // The least recently shown go first until both budgets hold.
  while (hidden.length > 0 && (hidden.length > limits.hiddenPages || blocks > limits.hiddenBlocks)) {
    hidden.pop();
    blocks -= sizes.pop() ?? 0;
  }
  return shown === null ? hidden : [shown, ...hidden];
}

/** Same ids in the same order: the host re-renders only when the kept set really changes. */
export function sameKept(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}
