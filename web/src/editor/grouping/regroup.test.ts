import { describe, expect, it } from "vitest";
import { seededRandom, seeds } from "../../document/testing/seeded";
import { keptIds, regroup, type GroupLimits } from "./regroup";

const LIMITS: GroupLimits = { size: 10, max: 20, min: 5 };

/** Blocks stand for document nodes: only their identity counts. */
const blocks = (n: number, tag = "b") => Array.from({ length: n }, (_, i) => ({ tag: `${tag}${i}` }));

function counter() {
  let next = 1;
  return () => next++;
}

/** Lengths of the runs of equal ids. */
function runs(ids: readonly number[]): number[] {
  const out: number[] = [];
  ids.forEach((id, i) => (i > 0 && id === ids[i - 1] ? out[out.length - 1]++ : out.push(1)));
  return out;
}

function checkShape(ids: readonly number[], limits = LIMITS) {
  const lengths = runs(ids);
  // Every id names one contiguous run.
  expect(new Set(ids).size).toBe(lengths.length);
  for (const l of lengths) expect(l).toBeLessThanOrEqual(limits.max);
  // A run under the minimum is allowed only when it could not join a neighbour.
  lengths.forEach((l, i) => {
    if (l >= limits.min || lengths.length === 1) return;
    const fits = (j: number) => j >= 0 && j < lengths.length && lengths[j] + l <= limits.max;
    expect(fits(i - 1) || fits(i + 1)).toBe(false);
  });
}

describe("regroup", () => {
  it.each([
    [0, []],
    [7, [7]],
    [20, [20]],
    [21, [10, 11]],
    [45, [10, 10, 10, 10, 5]],
    [44, [10, 10, 10, 14]],
    [55, [10, 10, 10, 10, 10, 5]],
  ])("cuts a first drawing of %i blocks into %j", (n, expected) => {
    const ids = regroup(null, blocks(n), counter(), LIMITS);
    expect(runs(ids)).toEqual(expected);
    checkShape(ids);
  });

  it("keeps every wrapper but the edited one when a block is typed into, inserted or removed", () => {
    const newId = counter();
    const nodes = blocks(45);
    const ids = regroup(null, nodes, newId, LIMITS);
    const cases: [string, (xs: object[]) => void, number][] = [
      ["typed into (replaced)", (xs) => xs.splice(14, 1, { tag: "edited" }), 14],
      ["inserted", (xs) => xs.splice(14, 0, { tag: "new" }), 14],
      ["removed", (xs) => xs.splice(14, 1), 13],
    ];
    for (const [label, edit, at] of cases) {
      const next = nodes.slice();
      edit(next);
      const after = regroup({ nodes, ids }, next, newId, LIMITS);
      checkShape(after);
      // The edited place stays in the wrapper around it; nothing else moves.
      expect(after[at], label).toBe(ids[14]);
      expect(after.slice(0, 10), label).toEqual(ids.slice(0, 10));
      expect(after.slice(-25), label).toEqual(ids.slice(-25));
    }
  });

  it("inserts at the very start into the first wrapper and at the end into the last", () => {
    const nodes = blocks(30);
    const newId = counter();
    const ids = regroup(null, nodes, newId, LIMITS);
    const atStart = regroup({ nodes, ids }, [{ tag: "s" }, ...nodes], newId, LIMITS);
    expect(atStart[0]).toBe(ids[0]);
    expect(atStart.slice(1)).toEqual(ids);
    const atEnd = regroup({ nodes, ids }, [...nodes, { tag: "e" }], newId, LIMITS);
    expect(atEnd.slice(0, 30)).toEqual(ids);
    expect(atEnd[30]).toBe(ids[29]);
  });

  it("splits a wrapper that grows past the maximum and leaves the others alone", () => {
    const newId = counter();
    let nodes: object[] = blocks(30);
    let ids = regroup(null, nodes, newId, LIMITS);
    const [first, , last] = [ids[0], ids[10], ids[29]];
    for (let i = 0; i < 11; i++) {
      const next = nodes.slice();
      next.splice(15, 0, { tag: `n${i}` });
      ids = regroup({ nodes, ids }, next, newId, LIMITS);
      nodes = next;
    }
    checkShape(ids);
    expect(runs(ids)).toEqual([10, 10, 11, 10]);
    expect(ids[0]).toBe(first);
    expect(ids[nodes.length - 1]).toBe(last);
  });

  it("merges a wrapper emptied below the minimum into its smaller neighbour", () => {
    const newId = counter();
    const nodes = blocks(40);
    const ids = regroup(null, nodes, newId, LIMITS);
    expect(runs(ids)).toEqual([10, 10, 10, 10]);
    // Eight of the second wrapper's blocks removed: two are left.
    const next = [...nodes.slice(0, 10), ...nodes.slice(18)];
    const after = regroup({ nodes, ids }, next, newId, LIMITS);
    checkShape(after);
    expect(runs(after)).toEqual([12, 10, 10]);
    expect(after.slice(12)).toEqual(ids.slice(20));
  });

  it("gives a wrapper of its own to a run whose id reappears after another", () => {
    // A paste of blocks that already exist elsewhere (the same node objects) must not fold two places into one wrapper.
    const nodes = blocks(12);
    const ids = regroup({ nodes, ids: new Array(12).fill(1) }, nodes, counter(), LIMITS);
    expect(runs(ids)).toEqual([12]);
    const split = regroup({ nodes: [], ids: [] }, nodes, counter(), LIMITS);
    expect(runs(split)).toEqual([12]);
    const interleaved = [5, 5, 5, 5, 5, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5];
    const fake = blocks(15);
    const out = regroup({ nodes: fake, ids: interleaved }, fake, () => 100, LIMITS);
    expect(new Set(out).size).toBe(runs(out).length);
  });

  it("stays balanced and local over a random run of edits", () => {
    const rand = seededRandom(7).int;
    const newId = counter();
    let nodes: object[] = blocks(60);
    let ids = regroup(null, nodes, newId, LIMITS);
    let fresh = 0;
    for (let step = 0; step < 400; step++) {
      const next = nodes.slice();
      const at = rand(next.length + 1);
      const kind = rand(3);
      if (kind === 0 || next.length < 3) next.splice(at, 0, ...blocks(1 + rand(4), `s${step}-`));
      else if (kind === 1) next.splice(at, 1 + rand(6));
      else next.splice(Math.min(at, next.length - 1), 1, { tag: `r${step}` });
      const after = regroup({ nodes, ids }, next, newId, LIMITS);
      checkShape(after);
      // A block that stayed keeps its wrapper unless its wrapper was split or merged:
      // never more than two wrappers' worth of blocks change per edit.
      const before = new Map(nodes.map((n, i) => [n, ids[i]]));
      const moved = next.filter((n, i) => before.has(n) && before.get(n) !== after[i]).length;
      expect(moved).toBeLessThanOrEqual(2 * LIMITS.max);
      fresh += moved;
      nodes = next;
      ids = after;
    }
    expect(fresh).toBeLessThan(400 * LIMITS.size);
  });
});

describe("keptIds (the typing shortcut)", () => {
  // Whenever the shortcut answers, a full regroup from the same state must give the
  // same wrappers; mostly typing (a block replaced), with structural edits between.
  it.each(seeds(8))("answers as the full regroup would over random edits (seed %i)", (start) => {
    const rand = seededRandom(start).int;
    const cuts = new Set(start % 2 ? [] : [7, 8, 31]);
    let nodes: object[] = blocks(20 + rand(60));
    let nextId = 1;
    const newId = () => nextId++;
    let ids: readonly number[] = regroup(null, nodes, newId, LIMITS, cuts);
    let kept = 0;
    for (let step = 0; step < 300; step++) {
      const next = nodes.slice();
      const kind = rand(8);
      const at = rand(next.length);
      if (kind < 5) next[at] = { tag: `t${step}` };
      else if (kind === 5) next.splice(at, 0, ...blocks(1 + rand(30), `s${step}-`));
      else if (kind === 6 && next.length > 10) next.splice(at, 1 + rand(Math.min(25, next.length - 5)));
      else next.splice(at, 2, { tag: `a${step}` }, { tag: `b${step}` }); // two blocks replaced, maybe across wrappers
      const before = nextId;
      const full = regroup({ nodes, ids }, next, newId, LIMITS, cuts);
      const quick = keptIds({ nodes, ids }, next);
      if (quick) {
        kept++;
        expect(quick, `seed ${start}, step ${step}`).toEqual(full);
      } else {
        // A refused shortcut is right only when the wrappers do change.
        const same = full.length === ids.length && full.every((id, i) => id === ids[i]) && nextId === before;
        if (kind < 5) expect(same, `seed ${start}, step ${step}: a typed block must keep the wrappers`).toBe(false);
      }
      nodes = next;
      ids = full;
    }
    expect(kept, `seed ${start}`).toBeGreaterThan(100);
  });

  it("refuses a changed length, a change across two wrappers, and an empty document", () => {
    const nodes = blocks(30);
    const ids = regroup(null, nodes, counter(), LIMITS);
    const across = nodes.slice();
    across[9] = { tag: "x" };
    across[10] = { tag: "y" };
    const inside = nodes.slice();
    inside[10] = { tag: "x" };
    inside[19] = { tag: "y" };
    expect(keptIds({ nodes, ids }, across)).toBeNull();
    expect(keptIds({ nodes, ids }, inside)).toBe(ids);
    expect(keptIds({ nodes, ids }, nodes)).toBe(ids);
    expect(keptIds({ nodes, ids }, nodes.slice(1))).toBeNull();
    expect(keptIds(null, nodes)).toBeNull();
    expect(keptIds({ nodes: [], ids: [] }, [])).toBeNull();
  });
});

describe("regroup with cuts (fold edges)", () => {
  /** Index where each run starts. */
  const starts = (ids: readonly number[]) => ids.flatMap((id, i) => (i === 0 || id !== ids[i - 1] ? [i] : []));

  it.each<[string, number, number[], number[]]>([
    ["a fold inside one wrapper", 20, [4, 7], [0, 4, 7]],
    ["a fold from the 14th block to the end", 45, [13], [0, 13, 23, 33]],
    ["a one-block fold stays a wrapper of its own", 45, [19, 20], [0, 19, 20, 30, 40]],
    ["a fold of 20 blocks is not split", 45, [10, 30], [0, 10, 30]],
  ])("%s: a wrapper starts at every cut, none merges across one", (_name, n, cuts, expected) => {
    const ids = regroup(null, blocks(n), counter(), LIMITS, new Set(cuts));
    expect(starts(ids)).toEqual(expected);
    expect(new Set(ids).size).toBe(expected.length);
    for (const l of runs(ids)) expect(l).toBeLessThanOrEqual(LIMITS.max);
  });

  it("keeps the wrappers outside the cut when a fold comes and goes, and merges small runs once it is gone", () => {
    const newId = counter();
    const nodes = blocks(45);
    const first = regroup(null, nodes, newId, LIMITS);
    const folded = regroup({ nodes, ids: first }, nodes, newId, LIMITS, new Set([12, 14]));
    // The two blocks left of the fold join the wrapper before; the fold is not merged into anything.
    expect(starts(folded)).toEqual([0, 12, 14, 20, 30, 40]);
    // Untouched wrappers keep their ids (their blocks are not drawn again).
    // The shorter side of a cut run moves: the fold's right part keeps its wrapper.
    for (const [i, was] of [
      [0, 0],
      [11, 0],
      [14, 10],
      [20, 20],
      [30, 30],
      [44, 44],
    ])
      expect(folded[i]).toBe(first[was]);
    const unfolded = regroup({ nodes, ids: folded }, nodes, newId, LIMITS);
    checkShape(unfolded);
    for (const i of [0, 20, 30, 44]) expect(unfolded[i]).toBe(first[i]);
  });
});
