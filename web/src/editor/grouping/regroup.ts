// Which wrapper each top-level block is drawn in. WebKit's editing and layout
// work grows with the editable root's flat child list; wrappers of about a
// hundred blocks that the style sheet lets WebKit skip whole keep that work
// proportional to what is on screen. The assignment is a view concern only:
// the document and the shared document never see it.
//
// Blocks keep their wrapper across transactions (a wrapper that is re-created
// re-renders every block inside it), so a new assignment is derived from the
// previous one: the unchanged head and tail of the child list keep their ids,
// the replaced middle joins the wrapper it was inserted into, then oversized
// runs are split and undersized ones merged into a neighbour.
//
// `cuts` are child indices where a wrapper must start (the edges of folded
// sections): a fold then covers whole wrappers, which are hidden as one element
// instead of block by block, and no merge joins runs across a cut.

export interface GroupLimits {
  /** Blocks per wrapper when a long run is cut. */
  size: number;
  /** A run above this is split into runs of `size`. */
  max: number;
  /** A run below this joins a neighbour (when the two fit under `max`). */
  min: number;
}

export const DEFAULT_LIMITS: GroupLimits = { size: 100, max: 200, min: 50 };

export interface Grouping<T> {
  nodes: readonly T[];
  ids: readonly number[];
}

export function regroup<T>(
  prev: Grouping<T> | null,
  nodes: readonly T[],
  newId: () => number,
  limits: GroupLimits = DEFAULT_LIMITS,
  cuts: ReadonlySet<number> = NO_CUTS,
): number[] {
  const ids = carryOver(prev, nodes, newId);
  for (const at of [...cuts].sort((a, b) => a - b)) cutAt(ids, at, newId);
  return balance(ids, newId, limits, cuts);
}

const NO_CUTS: ReadonlySet<number> = new Set();

/**
 * The previous assignment, when it stands for `nodes` as it is: the same number
 * of blocks, the changed ones all inside one wrapper (typing into a block), and
 * the same cuts as before (the caller's to check). `regroup` would then return
 * the same ids; this answers without its passes over every block and run, which
 * on a long document are most of the grouping's cost per keystroke.
 */
export function keptIds<T>(prev: Grouping<T> | null, nodes: readonly T[]): readonly number[] | null {
  if (!prev || prev.nodes.length !== nodes.length || nodes.length === 0) return null;
  const old = prev.nodes;
  let first = 0;
  const n = nodes.length;
  while (first < n && nodes[first] === old[first]) first++;
  if (first === n) return prev.ids;
  let last = n - 1;
  while (nodes[last] === old[last]) last--;
  return prev.ids[first] === prev.ids[last] ? prev.ids : null;
}

/**
 * Starts a new wrapper at `at` unless one starts there. The shorter side of the
 * run moves to a new wrapper: its blocks are the ones drawn again.
 */
function cutAt(ids: number[], at: number, newId: () => number): void {
  if (at <= 0 || at >= ids.length || ids[at] !== ids[at - 1]) return;
  const old = ids[at];
  let start = at;
  while (start > 0 && ids[start - 1] === old) start--;
  let end = at;
  while (end < ids.length && ids[end] === old) end++;
  const id = newId();
  const [from, to] = at - start < end - at ? [start, at] : [at, end];
  for (let i = from; i < to; i++) ids[i] = id;
}

function carryOver<T>(prev: Grouping<T> | null, nodes: readonly T[], newId: () => number): number[] {
  const n = nodes.length;
  if (!prev || prev.nodes.length === 0) {
    const id = newId();
    return new Array<number>(n).fill(id);
  }
  const old = prev.nodes;
  const m = old.length;
  let head = 0;
  while (head < n && head < m && nodes[head] === old[head]) head++;
  let tail = 0;
  while (tail < n - head && tail < m - head && nodes[n - 1 - tail] === old[m - 1 - tail]) tail++;
  const ids = new Array<number>(n);
  for (let i = 0; i < head; i++) ids[i] = prev.ids[i];
  for (let i = 0; i < tail; i++) ids[n - 1 - i] = prev.ids[m - 1 - i];
  // Replaced blocks take the wrapper of the first block they replace; pure
  // insertions join the block before them (the one after at the very start).
  const middle = head < m - tail ? prev.ids[head] : head > 0 ? prev.ids[head - 1] : (prev.ids[m - tail] ?? newId());
  for (let i = head; i < n - tail; i++) ids[i] = middle;
  return ids;
}

interface Run {
  id: number;
  start: number;
  length: number;
}

function runsOf(ids: number[], newId: () => number): Run[] {
  const runs: Run[] = [];
  const seen = new Set<number>();
  for (let i = 0; i < ids.length; i++) {
    if (i > 0 && ids[i] === ids[i - 1]) {
      runs[runs.length - 1].length++;
      continue;
    }
    // An id must name one contiguous run: a repeat becomes a wrapper of its own.
    const id = seen.has(ids[i]) ? newId() : ids[i];
    seen.add(id);
    runs.push({ id, start: i, length: 1 });
  }
  return runs;
}

function balance(ids: number[], newId: () => number, limits: GroupLimits, cuts: ReadonlySet<number>): number[] {
  const runs = runsOf(ids, newId);
  const out: Run[] = [];
  for (const run of runs) {
    if (run.length <= limits.max) {
      out.push(run);
      continue;
    }
    // Split: the first part keeps the wrapper, the rest get new ones.
    for (let at = 0; at < run.length; at += limits.size) {
      const rest = run.length - at;
      // Never leave a tail piece under `min` behind: fold it into the last piece.
      const length = rest < limits.size + limits.min ? rest : limits.size;
      out.push({ id: at === 0 ? run.id : newId(), start: run.start + at, length });
      if (length === rest) break;
    }
  }
  // Merge: an undersized run joins its smaller neighbour when both fit.
  for (let i = 0; i < out.length && out.length > 1;) {
    const run = out[i];
    if (run.length >= limits.min) {
      i++;
      continue;
    }
    const before = i > 0 && !cuts.has(run.start) ? out[i - 1] : null;
    const after = i + 1 < out.length && !cuts.has(out[i + 1].start) ? out[i + 1] : null;
    const target = before && (!after || before.length <= after.length) ? before : after;
    if (!target || target.length + run.length > limits.max) {
      i++;
      continue;
    }
    if (target === before) {
      before.length += run.length;
      out.splice(i, 1);
    } else {
      after!.start = run.start;
      after!.length += run.length;
      out.splice(i, 1);
    }
  }
  const result = new Array<number>(ids.length);
  for (const run of out) for (let k = 0; k < run.length; k++) result[run.start + k] = run.id;
  return result;
}
