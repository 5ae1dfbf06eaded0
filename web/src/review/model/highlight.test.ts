// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import * as Y from "yjs";
import { DocumentAccessor, type OperationContext, runDocumentOperation } from "../../agent";
import { session } from "../../agent/testing/harness";
import { agentHighlightKey } from "../../editor/plugins/agentHighlight";
import { doc, makeEditor, p, title, type TestEditor } from "../../editor/testing/harness";
import { listChanges } from "./changes";
import { restoreCheckpoint } from "./checkpoints";
import { rejectChanges } from "./decide";
import { runRecorded } from "./record";

const editors: TestEditor[] = [];
afterEach(() => editors.splice(0).forEach((e) => e.destroy()));

async function replace(ctx: OperationContext, line: number, markup: string) {
  const { result } = await runRecorded(
    ctx,
    { chatSessionId: "s", turnId: "t", tool: "replace_line" },
    async () => (await runDocumentOperation("replace_line", ctx, { markup, format: "md", line }))!,
  );
  expect(result).toEqual({ success: true });
}

function highlighted(e: TestEditor): string[] {
  return agentHighlightKey.getState(e.view.state)!.map((h) => e.view.state.doc.textBetween(h.from, h.to, "/"));
}

// Each road an agent edit reaches an open editor by, then the edit taken back
// within the highlight's lifetime: what comes back is the user's text again.
const roads: [string, (e: TestEditor) => Promise<void>][] = [
  ["in the view", (e) => replace({ target: { mode: "view", view: e.view, ydoc: e.ydoc }, session }, 1, "Agent words")],
  ["headless in this window", (e) => replace({ target: { mode: "headless", accessor: new DocumentAccessor(e.ydoc) }, session }, 1, "Agent words")],
  [
    "over the socket as an agent edit",
    async (e) => {
      const remote = new Y.Doc();
      Y.applyUpdate(remote, Y.encodeStateAsUpdate(e.ydoc));
      await replace({ target: { mode: "headless", accessor: new DocumentAccessor(remote) }, session }, 1, "Agent words");
      source.isHandlingMCPTransaction = true;
      Y.applyUpdate(e.ydoc, Y.encodeStateAsUpdate(remote, Y.encodeStateVector(e.ydoc)), "socket");
      source.isHandlingMCPTransaction = false;
    },
  ],
];
const source = { isHandlingMCPTransaction: false, lastUserEditPublicID: "u1" as string | null };

describe("text put back by the review", () => {
  it.each(roads)("agent edit %s: the highlight goes with the agent's words, the restored words are not tinted", async (_road, agentEdit) => {
    const e = makeEditor(doc(title("T"), p("My own words"), p("End")), { agentSource: () => source });
    editors.push(e);
    await agentEdit(e);
    // The binding narrows a remote rewrite to the differing text, so the tint may cover only part of the agent's words.
    expect(highlighted(e)).toHaveLength(1);
    expect("Agent words").toContain(highlighted(e)[0]);
    const [change] = listChanges(e.ydoc);
    expect(rejectChanges(e.ydoc, [change.id]).decided).toEqual([change.id]);
    expect(e.view.state.doc.child(1).textContent).toBe("My own words");
    expect(highlighted(e)).toEqual([]);
  });

  it("restoring a checkpoint does not tint what it brings back", async () => {
    const e = makeEditor(doc(title("T"), p("My own words"), p("End")));
    editors.push(e);
    const checkpoint = { documentId: "doc-1", turnId: "t", time: 0, bytes: (await import("fflate")).deflateSync(Y.encodeStateAsUpdate(e.ydoc)) };
    await replace({ target: { mode: "view", view: e.view, ydoc: e.ydoc }, session }, 1, "Agent words");
    restoreCheckpoint(e.ydoc, checkpoint);
    expect(e.view.state.doc.child(1).textContent).toBe("My own words");
    expect(highlighted(e)).toEqual([]);
  });
});
