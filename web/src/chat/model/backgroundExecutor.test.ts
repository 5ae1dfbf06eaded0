// @vitest-environment jsdom
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { AGENT_TRANSACTION_META } from "../../agent";
import { readDocFromYDoc, writeDocToYDoc } from "../../document";
import { b } from "../../document/testing/builders";
import { BackgroundExecutor, type BackgroundExecutorDeps } from "./backgroundExecutor";
import { ChatHub } from "./chatHub";
import { OpenEditors } from "./openEditors";
import { fakeChatStore } from "./testing/fakes";
import type { BackgroundSession, ToolResult } from "./types";

vi.spyOn(console, "error").mockImplementation(() => {});

const DOC = "doc123456789a";
const session: BackgroundSession = {
  sessionId: "S",
  documentPublicId: DOC,
  documentTitle: "Plan",
  documentEmojiIcon: "📄",
  userPublicID: "u1",
  directory: null,
};
const fixture = () => b.doc(b.t("Plan"), b.p("Intro"), b.p("End"));

function setup(opts: { initError?: Error; loadError?: Error; noRegistry?: boolean; emojiStatus?: number } = {}) {
  const { store } = fakeChatStore();
  const submitted: Array<{ requestId: string; result: ToolResult }> = [];
  let failSubmit = false;
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    if (name !== "submit_chat_tool_result") return null;
    if (failSubmit) throw new Error("Session S not found");
    submitted.push({ requestId: args.requestId as string, result: args.result as ToolResult });
    return null;
  });
  const hub = new ChatHub({ desktop: true, invoke });
  const ydoc = new Y.Doc();
  if (!opts.loadError) writeDocToYDoc(fixture(), ydoc);
  const refs = { acquired: 0, released: 0 };
  const registry = {
    acquire: () => void refs.acquired++,
    release: () => void refs.released++,
    get: (id: string) => (id === DOC && refs.acquired > refs.released ? { getYDoc: () => ydoc, getState: () => ({ error: opts.loadError ?? null }) } : null),
    ensureInitialized: async () => {
      if (opts.initError) throw opts.initError;
    },
  };
  const editors = new OpenEditors();
  const updates: Array<{ id: string; body: unknown }> = [];
  let finishUpdate: (() => void) | null = null;
  const deps: BackgroundExecutorDeps = {
    hub,
    registry: () => (opts.noRegistry ? null : registry),
    editors,
    store,
    updateDocument: (id, body) => {
      updates.push({ id, body });
      if (body.emojiIcon === undefined) return Promise.resolve({ status: 200 });
      return new Promise((resolve) => (finishUpdate = () => resolve({ status: opts.emojiStatus ?? 200 })));
    },
    isLocalDocument: async () => true,
    touchDelayMs: 0,
  };
  const executor = new BackgroundExecutor(deps);
  const request = (requestId: string, toolName: string, toolInput: Record<string, unknown> = {}) =>
    hub.receive("chat-tool-request", { session_id: "S", request_id: requestId, tool_name: toolName, tool_input: toolInput });
  const answered = (n: number) => vi.waitFor(() => expect(submitted).toHaveLength(n));
  return {
    hub,
    store,
    executor,
    ydoc,
    refs,
    editors,
    updates,
    submitted,
    request,
    answered,
    finishUpdate: () => finishUpdate?.(),
    failSubmit: () => (failSubmit = true),
  };
}

afterEach(() => vi.useRealTimers());

describe("background tool executor", () => {
  it("answers headless requests once, skips ones already taken, and holds the document only during a turn", async () => {
    const t = setup();
    t.request("taken", "mcp__tessel-document__delete_line", { line: 1 });
    t.hub.markToolRequestHandled("taken"); // the thread view took it before closing
    t.executor.register(session);
    t.executor.register(session);
    expect(t.refs.acquired).toBe(0);

    t.request("r1", "mcp__tessel-document__read_document");
    await t.answered(1);
    expect(t.submitted[0]).toEqual({
      requestId: "r1",
      result: { success: true, title: "Plan", publicId: DOC, emojiIcon: "📄", content: "0 | # Plan\n1 | Intro\n2 | End" },
    });
    t.request("r2", "insert_line", { markup: "New", format: "md", line: 2 });
    t.request("r2", "insert_line", { markup: "New", format: "md", line: 2 });
    await t.answered(2);
    expect(t.submitted[1]).toEqual({ requestId: "r2", result: { success: true } });
    expect(readDocFromYDoc(t.ydoc).textContent).toBe("PlanIntroNewEnd");
    expect(t.refs).toEqual({ acquired: 1, released: 0 });
    await vi.waitFor(() => expect(t.updates).toEqual([{ id: DOC, body: { updatedEditedAt: expect.any(String) } }]));

    t.hub.receive("chat-stream-chunk", { session_id: "S", chunk: "", done: true });
    expect(t.refs).toEqual({ acquired: 1, released: 1 });
    expect(t.executor.holdsDocument("S")).toBe(false);

    t.request("r3", "delete_line", { line: 2 });
    await t.answered(3);
    expect(t.refs).toEqual({ acquired: 2, released: 1 });
    expect(readDocFromYDoc(t.ydoc).textContent).toBe("PlanIntroEnd");

    t.executor.unregister("S");
    expect(t.refs).toEqual({ acquired: 2, released: 2 });
    t.request("r4", "read_document");
    await new Promise((r) => setTimeout(r, 10));
    expect(t.submitted).toHaveLength(3);
    expect(t.submitted.map((s) => s.requestId)).not.toContain("taken");
  });

  it.each([
    {
      name: "a document that cannot be loaded",
      opts: { initError: new Error("offline") },
      tool: "read_document",
      error: "Could not open the document: offline",
    },
    {
      name: "a load failure the manager reports",
      opts: { loadError: new Error("Document not found: 404") },
      tool: "insert_line",
      error: "Could not open the document: Document not found: 404",
    },
    { name: "no registry", opts: { noRegistry: true }, tool: "read_document", error: "DocumentManager not available" },
    { name: "an unknown tool", opts: {}, tool: "mcp__tessel-document__paint", error: "Unknown tool: paint" },
    {
      name: "an operation's own failure",
      opts: {},
      tool: "delete_line",
      input: { line: 99 },
      error: "Invalid line: 99. Document has 3 line(s), so valid lines are 0 to 2.",
    },
    { name: "an invalid emoji, with no update sent", opts: {}, tool: "change_emoji", input: { emoji: "ab" }, error: "Invalid emoji: ab" },
  ])("answers a failure ($name) and records it on the stored entry", async ({ opts, tool, input, error }) => {
    const t = setup(opts);
    t.executor.register(session);
    t.request("r1", tool, input);
    await t.answered(1);
    expect(t.submitted[0].result).toEqual({ success: false, error });
    expect(t.store.readChatMessages("S").find((m) => m.id === "r1")?.toolError).toBe(error);
    expect(t.updates).toEqual([]);
  });

  it("a result that cannot be sent does not break later requests", async () => {
    const t = setup();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    t.executor.register(session);
    t.failSubmit();
    t.request("r1", "read_document");
    await vi.waitFor(() => expect(warn).toHaveBeenCalled());
    t.hub.receive("chat-stream-chunk", { session_id: "S", chunk: "", done: true });
    expect(t.refs.released).toBe(1);
  });

  it.each([
    { status: 200, result: { success: true }, emoji: "🚀" },
    { status: 500, result: { success: false, error: "Failed to update emoji: the service answered 500" }, emoji: "📄" },
  ])("change_emoji answers only after the service answered ($status)", async ({ status, result, emoji }) => {
    const t = setup({ emojiStatus: status });
    t.executor.register(session);
    t.request("r1", "change_emoji", { emoji: "🚀" });
    await vi.waitFor(() => expect(t.updates).toEqual([{ id: DOC, body: { emojiIcon: "🚀" } }]));
    await new Promise((r) => setTimeout(r, 5));
    expect(t.submitted).toEqual([]);
    t.finishUpdate();
    await t.answered(1);
    expect(t.submitted[0].result).toEqual(result);
    t.request("r2", "read_document");
    await t.answered(2);
    expect(t.submitted[1].result).toMatchObject({ emojiIcon: emoji });
  });

  it("edits through the open editor when one holds the document", async () => {
    const t = setup();
    const dispatched: unknown[] = [];
    const view: EditorView = new EditorView(document.createElement("div"), {
      state: EditorState.create({ doc: b.doc(b.t("Plan"), b.ul(b.li(b.p("one")), b.li(b.p("two")))) }),
      dispatchTransaction(tr) {
        dispatched.push(tr.getMeta(AGENT_TRANSACTION_META));
        view.updateState(view.state.apply(tr));
      },
    });
    const changeEmoji = vi.fn(async () => {});
    const close = t.editors.register(DOC, { view, ydoc: new Y.Doc(), changeEmoji });
    t.executor.register(session);
    // Line 2 is the second list item in the listing; headless it would not exist.
    t.request("r1", "replace_line", { markup: "- second", format: "md", line: 2 });
    t.request("r2", "change_emoji", { emoji: "🇫🇷" });
    await t.answered(2);
    expect(t.submitted.map((s) => s.result)).toEqual([{ success: true }, { success: true }]);
    expect(view.state.doc.textContent).toBe("Planonesecond");
    expect(dispatched.length).toBeGreaterThan(0);
    expect(dispatched.every((m) => m === true)).toBe(true);
    expect(changeEmoji).toHaveBeenCalledWith("🇫🇷");
    expect(t.refs.acquired).toBe(0);
    expect(readDocFromYDoc(t.ydoc).textContent).toBe("PlanIntroEnd");
    close();
  });

  it("stores a title generated while the thread is in the background", () => {
    const t = setup();
    t.store.saveChatThread(DOC, { sessionId: "S", title: null, directory: "/w", lastMessageTime: 5, createdAt: 5 });
    t.hub.receive("chat-title-generated", { session_id: "S", title: "Fix intro" });
    t.executor.register(session); // the title arrived before registration: the replay carries it
    expect(t.store.readChatThreads(DOC)).toEqual([{ sessionId: "S", title: "Fix intro", directory: "/w", lastMessageTime: 5, createdAt: 5 }]);
    t.hub.receive("chat-title-generated", { session_id: "S", title: "Better" });
    expect(t.store.readChatThreads(DOC)[0].title).toBe("Better");
  });
});
