import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { DocumentAccessor, type OperationContext } from "../../agent";
import { session } from "../../agent/testing/harness";
import { writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { beginTurn, listChanges } from "../../review/model";
import { fakeChatStore } from "./testing/fakes";
import { executeDocumentTool } from "./toolExecution";

describe("the turn of a recorded tool call", () => {
  it("after a reload, is the session's last user message, until the next message starts a turn", async () => {
    const ydoc = new Y.Doc();
    writeDocToYDoc(b.doc(b.t("T"), b.p("one"), b.p("two")), ydoc);
    const ctx: OperationContext = { target: { mode: "headless", accessor: new DocumentAccessor(ydoc) }, session };
    const { store } = fakeChatStore();
    // A session this page never sent a message in (it was taken up after a reload).
    store.writeChatMessages("resumed", [
      { id: "msg-1", role: "user", content: "first" },
      { id: "a-1", role: "assistant", content: "done" },
      { id: "msg-2", role: "user", content: "second" },
      { id: "tool-1", role: "assistant", type: "tool_use", toolName: "insert_line", toolUseId: "tool-1" },
    ]);
    const call = (line: number, toolUseId: string) =>
      executeDocumentTool("insert_line", { markup: `added ${line}`, format: "md", line }, ctx, { chatSessionId: "resumed", toolUseId }, store);
    expect(await call(1, "tool-1")).toEqual({ success: true });
    expect(await call(2, "tool-2")).toEqual({ success: true });
    beginTurn("resumed", "msg-3");
    expect(await call(3, "tool-3")).toEqual({ success: true });
    expect(listChanges(ydoc).map((c) => [c.toolUseId, c.turnId])).toEqual([
      ["tool-1", "msg-2"],
      ["tool-2", "msg-2"],
      ["tool-3", "msg-3"],
    ]);
  });
});
