import "fake-indexeddb/auto";
import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { getDocumentFragment, readDocFromYDoc, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { listChanges, recordAgentChange } from "./changes";
import { checkpointTurns, loadCheckpoint, MAX_CHECKPOINTS_PER_DOCUMENT, restoreCheckpoint, saveCheckpoint } from "./checkpoints";
import { rejectChanges } from "./decide";
import { takeRejectionNote } from "./rejectionNote";
import { reviewUndoFor } from "./undo";

const texts = (d: Y.Doc) => readDocFromYDoc(d).textContent;
const typeInto = (d: Y.Doc, block: number, at: number, s: string) => ((getDocumentFragment(d).get(block) as Y.XmlElement).get(0) as Y.XmlText).insert(at, s);

describe("checkpoints before a turn", () => {
  it("restore reaches a collaborator as an ordinary update, marks later changes rejected, and can be undone", async () => {
    const user = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("Plan"), b.p("One"), b.p("Two")), user);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(user));
    await saveCheckpoint("d1", "turn-1", user, 1000);

    // The agent rewrites block 2 and the collaborator types into block 1.
    const before = readDocFromYDoc(user);
    typeInto(user, 2, 3, " and more");
    recordAgentChange(user, before, readDocFromYDoc(user), { chatSessionId: "s", turnId: "turn-1", tool: "replace_line" }, 2000);
    typeInto(peer, 1, 3, "!");
    Y.applyUpdate(user, Y.encodeStateAsUpdate(peer));

    const checkpoint = (await loadCheckpoint("d1", "turn-1"))!;
    restoreCheckpoint(user, checkpoint);
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(user));
    expect(texts(user)).toBe("PlanOneTwo");
    expect(texts(peer)).toBe("PlanOneTwo");
    expect(listChanges(peer)[0].status).toBe("rejected");

    reviewUndoFor(user).undo();
    expect(texts(user)).toBe("PlanOne!Two and more");
  });

  it("keeps only the newest checkpoints of a document", async () => {
    const d = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("T"), b.p("x")), d);
    for (let i = 0; i < MAX_CHECKPOINTS_PER_DOCUMENT + 3; i++) await saveCheckpoint("d2", `t${i}`, d, i);
    await saveCheckpoint("d3", "other", d, 0);
    const kept = await checkpointTurns("d2");
    expect(kept.size).toBe(MAX_CHECKPOINTS_PER_DOCUMENT);
    expect(kept.has("t0")).toBe(false);
    expect(kept.has(`t${MAX_CHECKPOINTS_PER_DOCUMENT + 2}`)).toBe(true);
    expect((await checkpointTurns("d3")).has("other")).toBe(true);
  });
});

describe("the agent hears of rejections once", () => {
  it("quotes what was rejected for the session, then nothing", () => {
    const d = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("T"), b.p("Old")), d);
    const before = readDocFromYDoc(d);
    const el = getDocumentFragment(d).get(1) as Y.XmlElement;
    (el.get(0) as Y.XmlText).delete(0, 3);
    (el.get(0) as Y.XmlText).insert(0, "New");
    const change = recordAgentChange(d, before, readDocFromYDoc(d), { chatSessionId: "s", turnId: "t", tool: "replace_line" })!;
    expect(takeRejectionNote(d, "s")).toBe("");
    rejectChanges(d, [change.id]);
    expect(takeRejectionNote(d, "other")).toBe("");
    expect(takeRejectionNote(d, "s")).toContain('- replace_line: "New" was changed back to "Old"');
    expect(takeRejectionNote(d, "s")).toBe("");
  });
});
