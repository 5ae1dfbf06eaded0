import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { type AgentChange, changesMap } from "./changes";
import { acceptChanges } from "./decide";
import { restoresMap } from "./restores";
import { KEPT_DECIDED, UNREPORTED_KEPT_MS, watchReview } from "./upkeep";
import { DocumentAccessor, runDocumentOperation } from "../../agent";
import { writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { runRecorded } from "./record";

const NOW = Date.now();
const DAY = 24 * 60 * 60 * 1000;

function record(id: string, time: number, status: AgentChange["status"], reported?: boolean): AgentChange {
  return { id, time, status, reported, chatSessionId: "s", turnId: "t", tool: "replace_line", start: {}, end: {}, before: [], after: [] };
}

/**
 * A document with a long history: more decided records than KEPT_DECIDED,
 * then two older rejections the agent was never told of (one over a month
 * old), and pending records older than all of them.
 */
function history(): Y.Doc {
  const ydoc = new Y.Doc();
  const map = changesMap(ydoc);
  ydoc.transact(() => {
    for (let i = 0; i < 3; i++) map.set(`pending-${i}`, record(`pending-${i}`, NOW - 90 * DAY + i, "pending"));
    map.set("unreported-recent", record("unreported-recent", NOW - 20 * DAY, "rejected"));
    map.set("unreported-old", record("unreported-old", NOW - UNREPORTED_KEPT_MS - 10 * DAY, "rejected"));
    for (let i = 0; i < KEPT_DECIDED + 50; i++) {
      const status = i % 2 ? "accepted" : "rejected";
      map.set(`d-${i}`, record(`d-${i}`, NOW - 10 * DAY + i * 1000, status, status === "rejected"));
    }
    restoresMap(ydoc).set("d-0:7", { change: "d-0", client: 7, time: NOW - 10 * DAY, items: [] });
    restoresMap(ydoc).set(`d-${KEPT_DECIDED + 49}:7`, { change: `d-${KEPT_DECIDED + 49}`, client: 7, time: NOW, items: [] });
  });
  return ydoc;
}

const kept = (ydoc: Y.Doc) => [...changesMap(ydoc).keys()].sort();

describe("pruning decided records", () => {
  it("keeps every pending record, the newest decisions and untold recent rejections; two replicas pruning at once agree", () => {
    const a = history();
    const b = new Y.Doc();
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    // Both open the document before hearing of each other's prune.
    watchReview(a);
    watchReview(b);
    Y.applyUpdate(a, Y.encodeStateAsUpdate(b));
    Y.applyUpdate(b, Y.encodeStateAsUpdate(a));
    expect(kept(a)).toEqual(kept(b));

    const keys = new Set(kept(a));
    for (let i = 0; i < 3; i++) expect(keys.has(`pending-${i}`)).toBe(true);
    expect(keys.has("unreported-recent")).toBe(true);
    expect(keys.has("unreported-old")).toBe(false);
    // The newest KEPT_DECIDED decided records stay, and beyond them only the untold rejection under a month old.
    const decided = [...changesMap(a).values()].filter((c) => c.status !== "pending");
    expect(decided).toHaveLength(KEPT_DECIDED + 1);
    expect(keys.has(`d-${KEPT_DECIDED + 49}`)).toBe(true);
    expect(keys.has("d-50")).toBe(true);
    expect(keys.has("d-49")).toBe(false);
    // The note of a pruned record's restore goes with it.
    expect([...restoresMap(a).keys()]).toEqual([`d-${KEPT_DECIDED + 49}:7`]);
  });

  it("runs again after a decision, which is what pushes an old record past the bound", () => {
    const ydoc = new Y.Doc();
    const map = changesMap(ydoc);
    for (let i = 0; i < KEPT_DECIDED; i++) map.set(`d-${i}`, record(`d-${i}`, Date.now() - DAY + i, "accepted"));
    map.set("p", record("p", Date.now(), "pending"));
    watchReview(ydoc);
    expect(map.size).toBe(KEPT_DECIDED + 1);
    expect(acceptChanges(ydoc, ["p"]).decided).toEqual(["p"]);
    expect(map.has("d-0")).toBe(false);
    expect(map.get("p")?.status).toBe("accepted");
    expect(map.size).toBe(KEPT_DECIDED);
  });
});

describe("recording", () => {
  it("records one change and leaves every other record as it is: no pruning behind the caller's back", async () => {
    const ydoc = history();
    writeDocToYDoc(b.doc(b.t("Plan"), b.p("Intro")), ydoc);
    const before = kept(ydoc).length;
    const ctx = {
      target: { mode: "headless" as const, accessor: new DocumentAccessor(ydoc) },
      session: { documentPublicId: "d", documentTitle: "Plan", documentEmojiIcon: "", userPublicID: "u" },
    };
    const { change } = await runRecorded(
      ctx,
      { chatSessionId: "s", turnId: "t", tool: "insert_line" },
      async () => (await runDocumentOperation("insert_line", ctx, { line: 1, markup: "New" }))!,
    );
    expect(change).not.toBeNull();
    expect(kept(ydoc)).toHaveLength(before + 1);
  });
});
