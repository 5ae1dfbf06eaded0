import { describe, expect, it } from "vitest";
import { Network, seededRandom, seeds, withSeed } from "./seeded";

describe("the seeded harness", () => {
  it.each([
    [{}, [3, 4, 5]],
    [{ TESSEL_SEEDS: "5" }, [3, 4, 5, 6, 7]],
    [{ TESSEL_SEED: "41", TESSEL_SEEDS: "5" }, [41]],
    [{ TESSEL_SEED: "" }, [3, 4, 5]],
  ])("runs the seeds the environment %j asks for", (env, expected) => {
    expect(seeds(3, 3, env)).toEqual(expected);
  });

  it("refuses a seed that is not a whole number", () => {
    expect(() => seeds(3, 1, { TESSEL_SEED: "x" })).toThrow(/TESSEL_SEED/);
  });

  it("replays a seed exactly and names it in a failure", async () => {
    const draws = (seed: number) => Array.from({ length: 5 }, seededRandom(seed));
    expect(draws(7)).toEqual(draws(7));
    expect(draws(7)).not.toEqual(draws(8));
    await expect(withSeed(9, () => expect(1).toBe(2))).rejects.toThrow(/^seed 9 failed \(replay with TESSEL_SEED=9\): expected 1 to be 2/);
  });

  it.each(seeds(5))("seed %i: replicas that edit while messages are reordered, lost and resent converge", (seed) =>
    withSeed(seed, (random) => {
      const net = new Network(random, 3);
      for (let i = 0; i < 200; i++) {
        const doc = random.pick(net.docs);
        const text = doc.getText("t");
        if (random() < 0.3 && text.length > 0) text.delete(random.int(text.length), 1);
        else text.insert(random.int(text.length + 1), String(i % 10));
        net.step();
      }
      net.settle();
      const [first, ...rest] = net.docs.map((d) => d.getText("t").toString());
      for (const other of rest) expect(other).toBe(first);
      expect(net.pending).toBe(0);
    }),
  );
});
