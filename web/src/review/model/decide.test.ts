// @vitest-environment jsdom
import type { Node as PMNode } from "prosemirror-model";
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ySyncPlugin } from "y-prosemirror";
import * as Y from "yjs";
import { DocumentAccessor, type OperationContext, runDocumentOperation } from "../../agent";
import { plainJSON, session } from "../../agent/testing/harness";
import { getDocumentFragment, readDocFromYDoc, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { listChanges } from "./changes";
import { acceptChanges, createReviewUndoManager, rejectChanges } from "./decide";
import { runRecorded } from "./record";

type Call = [tool: string, args: Record<string, unknown>];

function headless(doc: PMNode) {
  const ydoc = new Y.Doc();
  writeDocToYDoc(doc, ydoc);
  return { ydoc, ctx: (): OperationContext => ({ target: { mode: "headless", accessor: new DocumentAccessor(ydoc) }, session }) };
}

/** A view bound to the shared document, as the editor page has it. */
function bound(doc: PMNode) {
  const ydoc = new Y.Doc();
  writeDocToYDoc(doc, ydoc);
  const view: EditorView = new EditorView(document.createElement("div"), {
    state: EditorState.create({ schema: doc.type.schema, plugins: [ySyncPlugin(getDocumentFragment(ydoc))] }),
    dispatchTransaction(this: EditorView, tr) {
      this.updateState(this.state.apply(tr));
    },
  });
  return { ydoc, view, ctx: (): OperationContext => ({ target: { mode: "view", view, ydoc }, session }) };
}

async function agent(ctx: () => OperationContext, calls: Call[], turnId = "turn-1") {
  for (const [tool, args] of calls) {
    const c = ctx();
    const { result } = await runRecorded(c, { chatSessionId: "s1", turnId, tool }, async () => (await runDocumentOperation(tool, c, args))!);
    expect(result).toEqual({ success: true });
  }
}

const text = (ydoc: Y.Doc) => plainJSON(readDocFromYDoc(ydoc));

const list = () => b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("b"))), b.p("End"));
const table = () => b.doc(b.t("Plan"), b.table(b.tr(b.th(b.p("H1")), b.th(b.p("H2"))), b.tr(b.td(b.p("c1")), b.td(b.p("c2")))), b.p("End"));

describe("accept and reject one change", () => {
  it.each([
    [
      "insert",
      list(),
      ["insert_line", { markup: "New", format: "md", line: 1 }],
      b.doc(b.t("Plan"), b.p("New"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("b"))), b.p("End")),
    ],
    ["delete", list(), ["delete_line", { line: 1 }], b.doc(b.t("Plan"), b.ul(b.li(b.p("a")), b.li(b.p("b"))), b.p("End"))],
    [
      "replace",
      list(),
      ["replace_line", { markup: "Better", format: "md", line: 1 }],
      b.doc(b.t("Plan"), b.p("Better"), b.ul(b.li(b.p("a")), b.li(b.p("b"))), b.p("End")),
    ],
    [
      "list item",
      list(),
      ["replace_line", { markup: "B", format: "md", line: 3 }],
      b.doc(b.t("Plan"), b.p("Intro"), b.ul(b.li(b.p("a")), b.li(b.p("B"))), b.p("End")),
    ],
    [
      "table, end of document",
      table(),
      ["insert_line", { markup: "Tail", format: "md", line: 4 }],
      b.doc(b.t("Plan"), b.table(b.tr(b.th(b.p("H1")), b.th(b.p("H2"))), b.tr(b.td(b.p("c1")), b.td(b.p("c2")))), b.p("End"), b.p("Tail")),
    ],
  ] as const)("%s: reject restores, undo brings the change back, accept keeps it", async (_name, start, call, changed) => {
    const h = headless(start);
    const undo = createReviewUndoManager(h.ydoc);
    await agent(h.ctx, [call as unknown as Call]);
    expect(text(h.ydoc)).toEqual(plainJSON(changed));
    const [change] = listChanges(h.ydoc);
    expect(change).toMatchObject({ chatSessionId: "s1", turnId: "turn-1", tool: call[0], status: "pending" });

    expect(rejectChanges(h.ydoc, [change.id])).toEqual({ decided: [change.id], refused: [] });
    expect(text(h.ydoc)).toEqual(plainJSON(start));
    expect(listChanges(h.ydoc)[0].status).toBe("rejected");

    undo.undo();
    expect(text(h.ydoc)).toEqual(plainJSON(changed));
    expect(listChanges(h.ydoc)[0].status).toBe("pending");

    expect(acceptChanges(h.ydoc, [change.id]).decided).toEqual([change.id]);
    expect(rejectChanges(h.ydoc, [change.id]).refused).toEqual([{ id: change.id, reason: "unavailable" }]);
    expect(text(h.ydoc)).toEqual(plainJSON(changed));
    undo.undo();
    expect(listChanges(h.ydoc)[0].status).toBe("pending");
  });
});

describe("a turn of changes in the editor while the user types", () => {
  it("rejecting the turn's middle change keeps the other changes and the user's keystrokes", async () => {
    const start = b.doc(b.t("Plan"), b.p("Intro<u>"), b.p("One"), b.p("Two"), b.p("Three"));
    const h = bound(start);
    await agent(h.ctx, [["replace_line", { markup: "One!", format: "md", line: 2 }]]);
    h.view.dispatch(h.view.state.tr.insertText(" typed", (start as PMNode & { tag: Record<string, number> }).tag.u));
    await agent(h.ctx, [
      ["replace_line", { markup: "Two!", format: "md", line: 3 }],
      ["insert_line", { markup: "Four", format: "md", line: 5 }],
    ]);
    const [one, two, four] = listChanges(h.ydoc);
    expect(rejectChanges(h.ydoc, [two.id]).decided).toEqual([two.id]);
    expect(acceptChanges(h.ydoc, [one.id]).decided).toEqual([one.id]);
    const expected = b.doc(b.t("Plan"), b.p("Intro typed"), b.p("One!"), b.p("Two"), b.p("Three"), b.p("Four"));
    expect(plainJSON(h.view.state.doc)).toEqual(plainJSON(expected));
    expect(text(h.ydoc)).toEqual(plainJSON(expected));
    expect(listChanges(h.ydoc).map((c) => c.status)).toEqual(["accepted", "rejected", "pending"]);
    expect(four.status).toBe("pending");
    h.view.destroy();
  });

  // The agent's calls often land in one millisecond: stacked changes must still
  // unwind in the order they were made.
  const sameMillisecond = () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(1_700_000_000_000);
  };
  afterEach(() => vi.useRealTimers());

  it("changes stacked on one block unwind newest first when rejected together", async () => {
    sameMillisecond();
    const h = headless(list());
    await agent(h.ctx, [
      ["replace_line", { markup: "A", format: "md", line: 2 }],
      ["replace_line", { markup: "AA", format: "md", line: 2 }],
    ]);
    const ids = listChanges(h.ydoc).map((c) => c.id);
    // Alone, the older one finds the agent's newer blocks in its range.
    expect(rejectChanges(h.ydoc, [ids[0]]).refused).toEqual([{ id: ids[0], reason: "edited" }]);
    expect(rejectChanges(h.ydoc, ids).decided.sort()).toEqual([...ids].sort());
    expect(text(h.ydoc)).toEqual(plainJSON(list()));
  });

  it("a stacked change whose reject was undone can be rejected with the older one again", async () => {
    sameMillisecond();
    const h = headless(list());
    const undo = createReviewUndoManager(h.ydoc);
    await agent(h.ctx, [
      ["replace_line", { markup: "A", format: "md", line: 2 }],
      ["replace_line", { markup: "AA", format: "md", line: 2 }],
    ]);
    const [older, newer] = listChanges(h.ydoc).map((c) => c.id);
    expect(rejectChanges(h.ydoc, [newer]).decided).toEqual([newer]);
    undo.undo();
    expect(listChanges(h.ydoc).map((c) => c.status)).toEqual(["pending", "pending"]);
    // Nobody edited anything: both go back, newest first.
    expect(rejectChanges(h.ydoc, [older, newer])).toEqual({ decided: [newer, older], refused: [] });
    expect(text(h.ydoc)).toEqual(plainJSON(list()));
  });
});

describe("someone edited inside the changed range", () => {
  it("is refused until the user says to overwrite, and a record reaches the collaborator", async () => {
    const h = headless(list());
    await agent(h.ctx, [["replace_line", { markup: "Agent text", format: "md", line: 1 }]]);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(h.ydoc));
    const [change] = listChanges(peer);
    expect(change.tool).toBe("replace_line");
    // The collaborator types into the agent's paragraph.
    const paragraph = getDocumentFragment(peer).get(1) as Y.XmlElement;
    (paragraph.get(0) as Y.XmlText).insert(5, " edited");
    Y.applyUpdate(h.ydoc, Y.encodeStateAsUpdate(peer));

    const before = text(h.ydoc);
    expect(rejectChanges(h.ydoc, [change.id])).toEqual({ decided: [], refused: [{ id: change.id, reason: "edited" }] });
    expect(text(h.ydoc)).toEqual(before);
    expect(rejectChanges(h.ydoc, [change.id], { force: true }).decided).toEqual([change.id]);
    Y.applyUpdate(peer, Y.encodeStateAsUpdate(h.ydoc));
    expect(text(peer)).toEqual(plainJSON(list()));
  });
});
