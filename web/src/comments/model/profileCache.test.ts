import { describe, expect, it } from "vitest";
import { MAX_BATCH_IDS, PROFILE_FRESH_MS, ProfileCache, type FetchProfiles } from "./profileCache";

function harness(answer: (ids: string[]) => { status: number; data: unknown } | Error) {
  let now = 0;
  const timers: (() => void)[] = [];
  const calls: string[][] = [];
  const fetch: FetchProfiles = async (ids) => {
    calls.push(ids);
    const a = answer(ids);
    if (a instanceof Error) throw a;
    return a;
  };
  const cache = new ProfileCache(fetch, { now: () => now, setTimer: (fn) => timers.push(fn), clearTimer: () => timers.splice(0) });
  const run = async () => {
    const pending = timers.splice(0);
    for (const t of pending) t();
    await new Promise((r) => setTimeout(r, 0));
  };
  return { cache, calls, run, advance: (ms: number) => (now += ms) };
}

const profile = (id: string) => ({ publicID: id, firstName: `F${id}`, lastName: "L", profilePictureUrl: "" });

describe("profile cache", () => {
  it("batches queued ids into requests of at most the service's limit, and serves fresh entries from the cache", async () => {
    const h = harness((ids) => ({ status: 200, data: ids.filter((id) => id !== "gone").map(profile) }));
    const ids = Array.from({ length: 250 }, (_, i) => `u${i}`);
    for (const id of [...ids, "u1", "gone"]) expect(h.cache.request(id).loading).toBe(true);
    await h.run();
    expect(h.calls.map((c) => c.length)).toEqual([MAX_BATCH_IDS, MAX_BATCH_IDS, 51]);
    expect(h.cache.request("u7").profile?.firstName).toBe("Fu7");
    expect(h.cache.request("gone")).toMatchObject({ profile: null, loading: false, error: null });
    h.advance(PROFILE_FRESH_MS - 1);
    h.cache.request("u7");
    await h.run();
    expect(h.calls).toHaveLength(3);
    h.advance(2);
    h.cache.request("u7");
    await h.run();
    expect(h.calls.at(-1)).toEqual(["u7"]);
  });

  it.each([
    { name: "a 400 answer is permanent", answer: { status: 400, data: {} }, error: "Failed to fetch profiles: 400", permanent: true },
    { name: "a 500 answer is retried after a back-off", answer: { status: 500, data: {} }, error: "Failed to fetch profiles: 500", permanent: false },
    { name: "a network failure is retried after a back-off", answer: new Error("offline"), error: "offline", permanent: false },
    { name: "a failure without a message", answer: new Error(""), error: "Unknown error", permanent: false },
  ])("$name", async ({ answer, error, permanent }) => {
    const h = harness(() => answer);
    h.cache.request("a");
    await h.run();
    expect(h.cache.request("a")).toMatchObject({ error, isPermanentError: permanent, loading: false });
    // Readers ask every 100 ms; a failed id is not asked again at that pace.
    for (let i = 0; i < 5; i++) {
      h.advance(100);
      h.cache.request("a");
      await h.run();
    }
    expect(h.calls).toHaveLength(1);
    h.advance(60_000);
    h.cache.request("a");
    await h.run();
    expect(h.calls).toHaveLength(permanent ? 1 : 2);
  });
});
