import { describe, expect, it, vi } from "vitest";
import { holdUpdate, releaseUpdate, sendHeldUpdates } from "./heldMetadata";

function memoryStorage(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return {
    map,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
}

describe("held metadata", () => {
  it("merges held updates per document, releases only values still held, and sends the rest once", async () => {
    const storage = memoryStorage();
    holdUpdate("a", { title: "Old" }, storage);
    holdUpdate("a", { updatedEditedAt: "2026-01-01T00:00:00.000Z" }, storage);
    holdUpdate("a", { title: "New" }, storage);
    holdUpdate("b", { updatedEditedAt: "2026-01-02T00:00:00.000Z" }, storage);
    // The request for the old title came back: the newer title stays held.
    releaseUpdate("a", { title: "Old" }, storage);
    // An edit time sent later covers the held one; one held after the send stays.
    releaseUpdate("b", { updatedEditedAt: "2026-01-02T00:00:05.000Z" }, storage);
    holdUpdate("c", { updatedEditedAt: "2026-01-03T00:00:09.000Z" }, storage);
    releaseUpdate("c", { updatedEditedAt: "2026-01-03T00:00:05.000Z" }, storage);

    const sent: [string, object][] = [];
    await sendHeldUpdates(async (id, update) => void sent.push([id, update]), storage);
    expect(sent).toEqual([
      ["a", { title: "New", updatedEditedAt: "2026-01-01T00:00:00.000Z" }],
      ["c", { updatedEditedAt: "2026-01-03T00:00:09.000Z" }],
    ]);
    expect(storage.map.size).toBe(0);
    await sendHeldUpdates(async (id, update) => void sent.push([id, update]), storage);
    expect(sent).toHaveLength(2);
  });

  it("drops a refused update after trying it, and reads damaged or foreign values as nothing held", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const storage = memoryStorage();
    holdUpdate("gone", { updatedEditedAt: "2026-01-01T00:00:00.000Z" }, storage);
    await sendHeldUpdates(async () => {
      throw new Error("404");
    }, storage);
    expect(storage.map.size).toBe(0);

    const send = vi.fn(async () => {});
    for (const value of ["{not json", "[1,2]", '{"x": 5, "y": {"title": 7}}']) {
      await sendHeldUpdates(send, memoryStorage({ "tessel.heldMetadata": value }));
    }
    expect(send).not.toHaveBeenCalled();
  });
});
