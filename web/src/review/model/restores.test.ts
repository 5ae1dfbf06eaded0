import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { DocumentAccessor, runDocumentOperation } from "../../agent";
import { session } from "../../agent/testing/harness";
import { getDocumentFragment, readDocFromYDoc, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { listChanges } from "./changes";
import { rejectChanges } from "./decide";
import { runRecorded } from "./record";
import { ORPHAN_AFTER_MS, restoresMap } from "./restores";
import { watchReview } from "./upkeep";
import { Network, seeds, withSeed } from "../../document/testing/seeded";

function blockTexts(doc: Y.Doc): string[] {
  const out: string[] = [];
  readDocFromYDoc(doc).forEach((n) => out.push(n.textContent));
  return out;
}

/** Appends to the first top-level block whose text starts with `prefix`. */
function typeInto(doc: Y.Doc, prefix: string, key: string) {
  const at = blockTexts(doc).findIndex((t) => t.startsWith(prefix));
  const t = (getDocumentFragment(doc).get(at) as Y.XmlElement).get(0) as Y.XmlText;
  t.insert(t.length, key);
}

async function agentReplaces(doc: Y.Doc, line: number, markup: string) {
  const ctx = { target: { mode: "headless" as const, accessor: new DocumentAccessor(doc) }, session };
  const { result } = await runRecorded(
    ctx,
    { chatSessionId: "s", turnId: "t", tool: "replace_line" },
    async () => (await runDocumentOperation("replace_line", ctx, { markup, format: "md", line }))!,
  );
  expect(result).toEqual({ success: true });
}

describe("the same change rejected on several replicas at once", () => {
  it.each(seeds(8))("seed %i: the old text comes back once, edited copies and every keystroke stay", (seed) =>
    withSeed(seed, async (rand) => {
      const origin = new Y.Doc();
      writeDocToYDoc(b.doc(b.t("Plan"), b.p("human1"), b.p("orig2"), b.p("human3"), b.p("orig4")), origin);
      await agentReplaces(origin, 2, "agent2");
      await agentReplaces(origin, 4, "agent4");
      const net = new Network(rand, 3, { from: origin });
      net.docs.forEach(watchReview);
      const change = listChanges(origin).find((c) => JSON.stringify(c.after).includes("agent2"))!;

      // Two or three replicas reject the first change before hearing of each other.
      const rejecters = net.docs.filter(() => rand() < 0.7);
      if (rejecters.length < 2) rejecters.splice(0, rejecters.length, net.docs[0], net.docs[2]);
      const typed: string[] = [];
      const editedCopies = new Set<Y.Doc>();
      for (const doc of rejecters) {
        expect(rejectChanges(doc, [change.id]).decided).toEqual([change.id]);
        if (rand() < 0.5) {
          const key = `copy${doc.clientID};`;
          typeInto(doc, "orig2", key);
          typed.push(key);
          editedCopies.add(doc);
        }
      }
      let step = 0;
      while (net.pending > 0) {
        if (rand() < 0.3) {
          const doc = net.docs[Math.floor(rand() * 3)];
          const key = `h${doc.clientID}.${step++};`;
          typeInto(doc, rand() < 0.5 ? "human1" : "human3", key);
          typed.push(key);
        }
        net.deliverRandom();
      }

      const [first, ...rest] = net.docs;
      for (const doc of rest) expect(readDocFromYDoc(doc).toJSON()).toEqual(readDocFromYDoc(first).toJSON());
      const texts = blockTexts(first);
      const joined = texts.join("\n");
      for (const key of typed) expect(joined).toContain(key);
      expect(joined).not.toContain("agent2");
      expect(joined).toContain("agent4");
      const lowest = rejecters.reduce((a, d) => (d.clientID < a.clientID ? d : a));
      const keptEdited = [...editedCopies].filter((d) => d !== lowest).length;
      expect(texts.filter((t) => t.startsWith("orig2"))).toHaveLength(1 + keptEdited);
      // Only the lowest copy's note can remain; the others were settled.
      expect([...restoresMap(first).keys()]).toEqual([`${change.id}:${lowest.clientID}`]);
    }),
  );

  it("a copy left by a replica that closed before it heard of the other is tidied by whoever opens the document later", async () => {
    const origin = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("Plan"), b.p("orig1"), b.p("End")), origin);
    await agentReplaces(origin, 1, "agent1");
    const [change] = listChanges(origin);
    const [low, high] = [1, 2].map((id) => {
      const d = new Y.Doc();
      d.clientID = id;
      Y.applyUpdate(d, Y.encodeStateAsUpdate(origin));
      return d;
    });
    const long = Date.now() - ORPHAN_AFTER_MS - 1000;
    rejectChanges(low, [change.id], { now: long });
    rejectChanges(high, [change.id], { now: long });
    // Both go away without hearing of each other; a third replica opens the merged document.
    const later = new Y.Doc();
    Y.applyUpdate(later, Y.mergeUpdates([Y.encodeStateAsUpdate(low), Y.encodeStateAsUpdate(high)]));
    expect(blockTexts(later).filter((t) => t === "orig1")).toHaveLength(2);
    watchReview(later);
    expect(blockTexts(later)).toEqual(["Plan", "orig1", "End"]);
    expect([...restoresMap(later).keys()]).toEqual([`${change.id}:1`]);
  });
});
