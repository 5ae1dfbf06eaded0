// A thread's turns without React: a real hub whose shell is a script, a fake
// editor (state and dispatch only) and the one tool runner.
import { EditorState, type Transaction } from "prosemirror-state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { b } from "../../document/testing/builders";
import { BackgroundExecutor } from "./backgroundExecutor";
import { ChatHub } from "./chatHub";
import { OpenEditors } from "./openEditors";
import { fakeChatStore } from "./testing/fakes";
import { RESPONSE_TIMEOUT_MS, TIMEOUT_TEXT, type ThreadInputs } from "./threadController";
import type { ChatThreadRecord, ToolResult } from "./types";

const DOC = "doc123456789a";
type Handler = (name: string, args: Record<string, unknown>) => unknown;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function fakeEditor() {
  const editor = {
    state: EditorState.create({ doc: b.doc(b.t("Plan"), b.p("Intro"), b.p("End")) }),
    dispatch(tr: Transaction) {
      editor.state = editor.state.apply(tr);
    },
  };
  return editor;
}

/** The window: one hub, one store, one runner, one background executor; threads come and go. */
function world(opts: { handler?: Handler } = {}) {
  let clock = 1_000_000;
  const now = () => clock;
  const fake = fakeChatStore(now);
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    calls.push([name, args]);
    const out = await opts.handler?.(name, args);
    if (out !== undefined) return out;
    return name === "start_chat_session" ? ((args.sessionId as string) ?? "S1") : null;
  });
  const hub = new ChatHub({ desktop: true, invoke });
  const editor = fakeEditor();
  const ydoc = new Y.Doc();
  let editorOpen = true;
  const notes = { pending: "", told: 0 };
  const frames: Array<() => void> = [];
  const pageHides = new Set<() => void>();
  const services = {
    registry: () => null,
    editors: new OpenEditors(),
    store: fake.store,
    updateDocument: async () => ({ status: 200 }),
    isLocalDocument: async () => false,
  };
  const background = new BackgroundExecutor({
    ...services,
    hub,
    review: {
      beginTurn: () => {},
      saveCheckpoint: async () => {},
      rejectionNote: () => {
        const text = notes.pending;
        return { text, markTold: () => ((notes.pending = ""), notes.told++) };
      },
    },
    nextFrame: (run) => {
      frames.push(run);
      return () => frames.splice(frames.indexOf(run) >>> 0, 1);
    },
    onPageHide: (run) => (pageHides.add(run), () => pageHides.delete(run)),
    now,
  });
  const open = (initialThread: ChatThreadRecord | null = null) => {
    const inputs: ThreadInputs = {
      documentPublicId: DOC,
      documentTitle: "Plan",
      documentEmojiIcon: "📄",
      userPublicID: "u1",
      getYDoc: () => ydoc,
      initialThread,
    };
    return background.open(inputs, { editor: () => (editorOpen ? { view: editor, ydoc } : null) });
  };
  const emit = (name: string, payload: Record<string, unknown>) => hub.receive(name, { session_id: "S1", ...payload });
  const chunk = (text: string, done = false) => emit("chat-stream-chunk", { chunk: text, done });
  const request = (id: string, tool = "mcp__tessel-document__insert_line", input: Record<string, unknown> = { line: 1, markup: "Hello" }) =>
    emit("chat-tool-request", { request_id: id, tool_name: tool, tool_input: input });
  const named = (name: string) => calls.filter(([n]) => n === name).map(([, a]) => a);
  const submitted = () => named("submit_chat_tool_result") as Array<{ requestId: string; result: ToolResult }>;
  const flushFrames = async () => {
    for (const run of frames.splice(0)) run();
    await Promise.resolve();
    await Promise.resolve();
  };
  const options = { model: "m", permissionMode: "write" as const };
  const thread = () => fake.store.readChatThreads(DOC)[0];
  const stored = () => fake.store.readChatMessages("S1").map((m) => (m.type === "tool_use" ? `tool:${m.id}` : m.content));
  return {
    pageHide: () => [...pageHides].forEach((run) => run()),
    ...fake,
    hub,
    invoke,
    editor,
    background,
    notes,
    open,
    emit,
    chunk,
    request,
    named,
    submitted,
    flushFrames,
    options,
    thread,
    stored,
    tick: (ms: number) => (clock += ms),
    closeEditor: () => (editorOpen = false),
    lines: () => Array.from({ length: editor.state.doc.childCount }, (_, i) => editor.state.doc.child(i).textContent),
  };
}

describe("a turn", () => {
  it("sends, streams, runs a tool in the editor and stores the same transcript it shows", async () => {
    const w = world();
    const c = w.open();
    await c.send("Add a line", undefined, w.options);
    expect(w.named("start_chat_session")[0]).toMatchObject({ message: "Add a line", model: "m", permissionMode: "write", sessionId: null });
    w.chunk("I will ");
    w.chunk("insert it.");
    w.request("r1");
    await vi.waitFor(() => expect(w.submitted()).toHaveLength(1));
    expect(w.submitted()[0]).toMatchObject({ requestId: "r1", result: { success: true } });
    expect(w.lines()).toEqual(["Plan", "Hello", "Intro", "End"]);
    w.chunk("Done.");
    w.chunk("", true);
    const shown = c.snapshot().messages.map((m) => (m.type === "tool_use" ? `tool:${m.id}` : m.content));
    expect(shown).toEqual(["Add a line", "I will insert it.", "tool:r1", "Done."]);
    expect(w.stored()).toEqual(shown);
    expect(c.snapshot()).toMatchObject({ loading: false, streamingContent: "" });
  });

  it("a tool request that races the user's cancel is answered as cancelled, and never run later by the background", async () => {
    const w = world();
    const c = w.open();
    await c.send("rewrite", undefined, w.options);
    w.chunk("Working");
    c.cancel();
    w.request("late");
    c.detach();
    expect(w.background.isBackgrounded("S1")).toBe(true);
    await vi.waitFor(() => expect(w.submitted()).toEqual([{ sessionId: "S1", requestId: "late", result: { success: false, error: "Request cancelled" } }]));
    w.chunk("", true);
    await new Promise((r) => setTimeout(r, 10));
    expect(w.submitted()).toHaveLength(1);
    expect(w.lines()).toEqual(["Plan", "Intro", "End"]);
  });

  it("a request the hub replays into a cancelled turn (cancel while starting) is answered as cancelled, not run", async () => {
    let resolveStart!: (id: string) => void;
    const w = world({ handler: (name) => (name === "start_chat_session" ? new Promise((r) => (resolveStart = r)) : undefined) });
    const c = w.open();
    const sent = c.send("hello", undefined, w.options);
    c.cancel();
    w.request("early");
    resolveStart("S1");
    await sent;
    await vi.waitFor(() => expect(w.submitted().map((s) => s.result)).toEqual([{ success: false, error: "Request cancelled" }]));
    expect(w.lines()).toEqual(["Plan", "Intro", "End"]);
    expect(w.stored()).toEqual(["hello", "tool:early", "Request cancelled"]);
    expect(w.store.readChatMessages("S1").find((m) => m.id === "early")?.toolError).toBe("Request cancelled");
  });
});

describe("a thread reopened while its reply runs", () => {
  const saved = (): ChatThreadRecord => ({ sessionId: "S1", title: null, directory: null, lastMessageTime: 1, createdAt: 1 });

  it("answers a tool request that came before it was there (a reload mid-turn)", async () => {
    const w = world();
    w.store.saveChatThread(DOC, saved());
    w.chunk("Let me add it.");
    w.request("r1");
    const c = w.open(saved());
    await vi.waitFor(() => expect(w.submitted().map((s) => s.requestId)).toEqual(["r1"]));
    expect(w.lines()).toEqual(["Plan", "Hello", "Intro", "End"]);
    expect(c.snapshot().loading).toBe(true);
    await w.flushFrames();
    expect(c.snapshot().messages.find((m) => m.id === "r1")?.toolResult).toEqual({ success: true });
  });

  it("a reply that ends before the history arrives leaves no false time-out", async () => {
    vi.useFakeTimers();
    const w = world();
    w.store.saveChatThread(DOC, saved());
    w.chunk("Almost");
    const c = w.open(saved());
    expect(c.snapshot().loading).toBe(true);
    w.chunk("", true);
    await w.flushFrames();
    vi.advanceTimersByTime(RESPONSE_TIMEOUT_MS * 2);
    expect(c.snapshot()).toMatchObject({ loading: false, error: null });
    expect(c.snapshot().messages.map((m) => m.content)).toEqual(["Almost"]);
  });

  it("Close before the history has loaded keeps the thread and its messages", async () => {
    const w = world();
    w.store.saveChatThread(DOC, saved());
    w.store.writeChatMessages("S1", [{ id: "m1", role: "user", content: "keep me" }]);
    const c = w.open(saved());
    c.exit();
    expect(w.store.readChatThreads(DOC).map((t) => t.sessionId)).toEqual(["S1"]);
    expect(w.stored()).toEqual(["keep me"]);
  });
});

describe("errors, time-outs and lost messages", () => {
  it("a reply cut by an error keeps its text as its own message, on screen and in storage", async () => {
    const w = world();
    const c = w.open();
    await c.send("one", undefined, w.options);
    w.chunk("half a reply");
    w.emit("chat-error", { error: "Agent process exited unexpectedly" });
    expect(c.snapshot()).toMatchObject({ loading: false, error: "Agent process exited unexpectedly", streamingContent: "" });
    await c.send("two", undefined, w.options);
    w.chunk("fresh");
    w.chunk("", true);
    const shown = c.snapshot().messages.map((m) => m.content);
    expect(shown).toEqual(["one", "half a reply", "two", "fresh"]);
    expect(w.stored()).toEqual(shown);
  });

  it("a tool that never answers holds the turn open only up to the silence limit", async () => {
    vi.useFakeTimers();
    const w = world();
    const c = w.open();
    await c.send("build", undefined, w.options);
    w.emit("chat-tool-use", { request_id: "u1", tool_name: "Bash", tool_input: {} });
    for (let i = 0; i < 9; i++) {
      w.tick(RESPONSE_TIMEOUT_MS);
      vi.advanceTimersByTime(RESPONSE_TIMEOUT_MS);
    }
    expect(c.snapshot().loading).toBe(true);
    for (let i = 0; i < 2; i++) {
      w.tick(RESPONSE_TIMEOUT_MS);
      vi.advanceTimersByTime(RESPONSE_TIMEOUT_MS);
    }
    expect(c.snapshot()).toMatchObject({ loading: false, error: TIMEOUT_TEXT });
  });

  it("a first message whose session fails to start stays in the thread, marked, and Retry sends it", async () => {
    let refuse = true;
    const w = world({ handler: (name) => (name === "start_chat_session" && refuse ? Promise.reject(new Error("not connected")) : undefined) });
    const c = w.open();
    await c.send("my words", undefined, w.options);
    expect(c.snapshot()).toMatchObject({ error: "Failed to start chat session: not connected", loading: false });
    expect(c.snapshot().messages).toMatchObject([{ content: "my words", failed: true }]);
    refuse = false;
    c.retry(w.options);
    await vi.waitFor(() => expect(c.snapshot().sessionId).toBe("S1"));
    expect(w.named("start_chat_session").map((a) => a.message)).toEqual(["my words", "my words"]);
    expect(c.snapshot().messages.map((m) => [m.content, m.failed ?? false])).toEqual([["my words", false]]);
    expect(w.stored()).toEqual(["my words"]);
    expect(w.thread()?.sessionId).toBe("S1");
  });

  it("closing a conversation whose first message never started keeps that message for the next one's composer", async () => {
    const w = world({ handler: (name) => (name === "start_chat_session" ? Promise.reject(new Error("not connected")) : undefined) });
    const c = w.open();
    await c.send("do not lose me", undefined, w.options);
    c.exit();
    c.detach();
    expect(w.store.readChatThreads(DOC)).toEqual([]);
    expect(w.open().snapshot().draft).toBe("do not lose me");
    // Offered until something is sent.
    const next = w.open();
    expect(next.snapshot().draft).toBe("do not lose me");
    await next.send("do not lose me", undefined, w.options);
    expect(w.open().snapshot().draft).toBe("");
  });

  it("a follow-up that cannot be sent is stored marked; after a reopen Retry sends it once", async () => {
    let failing = true;
    const w = world({
      handler: (name, args) => {
        if (failing && (name === "send_chat_message" || (name === "start_chat_session" && args.sessionId)))
          throw new Error("Failed to write to sidecar: Broken pipe");
      },
    });
    const c = w.open();
    await c.send("one", undefined, w.options);
    w.chunk("", true);
    w.notes.pending = "[rejected] ";
    await c.send("two", undefined, w.options);
    expect(c.snapshot().error).toBe("Failed to send message: Failed to write to sidecar: Broken pipe");
    // The note on rejected edits was not told: it goes with the next message.
    expect(w.notes.told).toBe(0);
    expect(w.store.readChatMessages("S1").find((m) => m.content === "two")?.failed).toBe(true);
    c.exit();
    c.detach();
    expect(w.thread()?.sessionId).toBe("S1");

    failing = false;
    const again = w.open(w.thread()!);
    await w.flushFrames();
    await vi.waitFor(() => expect(again.snapshot().historyLoading).toBe(false));
    again.retry(w.options);
    await vi.waitFor(() => expect(w.named("send_chat_message").at(-1)).toMatchObject({ message: "[rejected] two" }));
    await vi.waitFor(() => expect(w.notes.told).toBe(1));
    expect(w.stored()).toEqual(["one", "two"]);
    expect(w.store.readChatMessages("S1").some((m) => m.failed)).toBe(false);
  });

  it("an attachment's bytes are in the browser database before the message goes", async () => {
    const w = world();
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const put = w.blobs.put.bind(w.blobs);
    w.blobs.put = async (ref, value) => {
      await gate;
      return put(ref, value);
    };
    const c = w.open();
    const sent = c.send("see this", [{ media_type: "image/png", data: "iVBORw0KGgo=" }], w.options);
    await new Promise((r) => setTimeout(r, 5));
    expect(w.named("start_chat_session")).toHaveLength(0);
    release();
    await sent;
    expect(w.named("start_chat_session")).toHaveLength(1);
    expect([...w.blobs.map.values()]).toEqual([{ media_type: "image/png", data: "iVBORw0KGgo=" }]);
    const stored = w.store.readChatMessages("S1")[0].attachments as Array<{ dataRef: string }>;
    expect(w.blobs.map.has(stored[0].dataRef)).toBe(true);
  });

  it("closing a thread does not move its last-message time; a send and a reply's end do", async () => {
    const w = world();
    const c = w.open();
    await c.send("Q", undefined, w.options);
    const created = w.thread()!.createdAt;
    w.tick(5_000);
    w.chunk("A");
    w.chunk("", true);
    expect(w.thread()).toMatchObject({ createdAt: created, lastMessageTime: created + 5_000 });
    w.tick(600_000);
    w.emit("chat-title-generated", { title: "T" });
    c.exit();
    expect(w.thread()).toMatchObject({ title: "T", createdAt: created, lastMessageTime: created + 5_000 });
  });
});

// Moved here from the view's tests: the same assertions, without a page of React.
describe("send, resume and cancel", () => {
  it.each([
    ["session lost by the shell", "Session S1 not found"],
    ["agent process gone", "Failed to write to sidecar: Broken pipe"],
  ])("a follow-up send after %s takes the session up again under its id", async (_, failure) => {
    const w = world({ handler: (name) => (name === "send_chat_message" ? Promise.reject(new Error(failure)) : undefined) });
    const c = w.open();
    await c.send("one", undefined, w.options);
    w.chunk("ok");
    w.chunk("", true);
    await c.send("two", undefined, w.options);
    const starts = w.named("start_chat_session");
    expect(starts).toHaveLength(2);
    expect(starts[1]).toMatchObject({ sessionId: "S1", message: "two" });
    expect(c.snapshot().error).toBeNull();
    expect(w.stored()).toEqual(["one", "ok", "two"]);
  });

  it("cancelling mid-reply keeps the partial text marked, adds the notice and ignores the rest of that reply", async () => {
    const w = world();
    const c = w.open();
    await c.send("write", undefined, w.options);
    w.chunk("Partial ");
    c.cancel();
    await vi.waitFor(() => expect(w.named("cancel_chat_request")).toEqual([{ sessionId: "S1" }]));
    w.chunk("more that should not show");
    w.chunk("", true);
    const shown = c.snapshot().messages.map((m) => [m.content, m.cancelled ?? false]);
    expect(shown).toEqual([
      ["write", false],
      ["Partial ", true],
      ["Request cancelled", true],
    ]);
    expect(w.store.readChatMessages("S1").map((m) => [m.content, m.cancelled ?? false])).toEqual(shown);
    w.chunk("next reply");
    expect(c.snapshot().streamingContent).toBe("next reply");
  });

  it("Cancel while the first start is still running cancels the reply once the session exists", async () => {
    let resolveStart!: (id: string) => void;
    const w = world({ handler: (name) => (name === "start_chat_session" ? new Promise((r) => (resolveStart = r)) : undefined) });
    const c = w.open();
    const sent = c.send("hello", undefined, w.options);
    c.cancel();
    expect(c.snapshot().loading).toBe(false);
    expect(c.snapshot().messages.map((m) => m.content)).toEqual(["hello", "Request cancelled"]);
    w.chunk("early text");
    resolveStart("S1");
    await sent;
    expect(w.named("cancel_chat_request")).toEqual([{ sessionId: "S1" }]);
    expect(c.snapshot().streamingContent).toBe("");
    expect(w.stored()).toEqual(["hello", "Request cancelled"]);
  });

  it("every event of the session restarts the response timer; silence reports the time-out", async () => {
    vi.useFakeTimers();
    const w = world();
    const c = w.open();
    await c.send("long job", undefined, w.options);
    const step = (ms: number) => {
      w.tick(ms);
      vi.advanceTimersByTime(ms);
    };
    step(59_000);
    w.emit("chat-tool-use", { request_id: "u1", tool_name: "Bash", tool_input: { command: "make" } });
    // The agent's own tool runs for minutes without a word: not a time-out.
    step(150_000);
    expect(c.snapshot().error).toBeNull();
    w.chunk("");
    w.chunk("built");
    step(59_000);
    w.emit("chat-title-generated", { title: "Build" });
    step(59_000);
    expect(c.snapshot().error).toBeNull();
    step(1_001);
    expect(c.snapshot()).toMatchObject({ error: TIMEOUT_TEXT, loading: false });
  });
});

describe("closing, reopening and deleting", () => {
  it("closing hands a saved session to the background; reopening mid-reply shows the whole reply so far", async () => {
    const w = world();
    const c = w.open();
    await c.send("Summarise", undefined, w.options);
    w.chunk("First part. ");
    w.emit("chat-tool-use", { request_id: "u1", tool_name: "Read", tool_input: { file_path: "/a" } });
    w.chunk("Second ");
    c.detach();
    expect(w.background.isBackgrounded("S1")).toBe(true);
    w.chunk("part.");

    const again = w.open(w.thread()!);
    expect(w.background.isBackgrounded("S1")).toBe(false);
    await w.flushFrames();
    expect(again.snapshot()).toMatchObject({ loading: true, streamingContent: "Second part." });
    expect(again.snapshot().messages.map((m) => (m.type === "tool_use" ? m.toolName : m.content))).toEqual(["Summarise", "First part. ", "Read"]);
    w.chunk(" End.");
    w.chunk("", true);
    expect(again.snapshot().messages.at(-1)?.content).toBe("Second part. End.");
    expect(w.stored().at(-1)).toBe("Second part. End.");
  });

  it("a view opening a session that goes on attaches to its one controller, whether a view or the background started it", async () => {
    const w = world();
    const c = w.open();
    await c.send("Q", undefined, w.options);
    c.detach();
    expect(w.open(w.thread()!)).toBe(c);
    w.background.register({ sessionId: "S2", documentPublicId: DOC, documentTitle: "Plan", documentEmojiIcon: "📄", userPublicID: "u1", directory: null });
    const headless = w.open({ sessionId: "S2", title: null, directory: null, lastMessageTime: 1, createdAt: 1 });
    expect(w.background.isBackgrounded("S2")).toBe(false);
    headless.detach();
    expect(w.background.isBackgrounded("S2")).toBe(true);
    expect(w.open({ sessionId: "S2", title: null, directory: null, lastMessageTime: 1, createdAt: 1 })).toBe(headless);
  });

  it("reopening a finished thread shows its stored messages and replays nothing", async () => {
    const w = world();
    const c = w.open();
    await c.send("Q", undefined, w.options);
    w.chunk("A");
    w.chunk("", true);
    c.detach();
    const again = w.open(w.thread()!);
    await w.flushFrames();
    expect(again.snapshot()).toMatchObject({ loading: false, streamingContent: "", historyLoading: false });
    expect(again.snapshot().messages.map((m) => m.content)).toEqual(["Q", "A"]);
  });

  it.each([
    ["with messages", true],
    ["never used", false],
  ])("Exit of a thread %s", async (_, used) => {
    const w = world();
    const c = w.open();
    if (used) {
      await c.send("Q", undefined, w.options);
      w.chunk("", true);
    }
    c.exit();
    expect(w.store.readLastChatSession(DOC)).toBeNull();
    expect(w.store.readChatThreads(DOC).length).toBe(used ? 1 : 0);
    c.detach();
    expect(w.background.isBackgrounded("S1")).toBe(used);
  });

  it("a thread closed while its session is still starting hands the session over once it exists", async () => {
    let resolveStart!: (id: string) => void;
    const w = world({ handler: (name) => (name === "start_chat_session" ? new Promise((r) => (resolveStart = r)) : undefined) });
    const c = w.open();
    const sent = c.send("hello", undefined, w.options);
    c.exit();
    c.detach();
    resolveStart("S1");
    await sent;
    expect(w.background.isBackgrounded("S1")).toBe(true);
    expect(w.store.readChatThreads(DOC).map((r) => r.sessionId)).toEqual(["S1"]);
    expect(w.store.readLastChatSession(DOC)).toBeNull();
  });

  it("Delete stops the session, removes the thread and never hands it to the background", async () => {
    let stopped!: () => void;
    const w = world({ handler: (name) => (name === "stop_chat_session" ? new Promise((r) => (stopped = () => r(null))) : undefined) });
    const c = w.open();
    await c.send("Q", undefined, w.options);
    w.chunk("partial");
    const removed = c.remove();
    c.detach();
    expect(w.background.isBackgrounded("S1")).toBe(false);
    stopped();
    await removed;
    expect(w.named("stop_chat_session")).toEqual([{ sessionId: "S1" }]);
    expect(w.store.readChatThreads(DOC)).toEqual([]);
    expect(w.store.readChatMessages("S1")).toEqual([]);
  });

  it("a tool request while the editor is missing answers that, and the entry shows it", async () => {
    const w = world();
    w.closeEditor();
    const c = w.open();
    await c.send("hi", undefined, w.options);
    w.request("r1", "mcp__tessel-document__read_document", {});
    await vi.waitFor(() => expect(w.submitted()).toHaveLength(1));
    expect(w.submitted()[0].result).toEqual({ success: false, error: "Editor view not available" });
    expect(c.snapshot().messages.find((m) => m.id === "r1")?.toolError).toBe("Editor view not available");
    expect(w.store.readChatMessages("S1").find((m) => m.id === "r1")?.toolError).toBe("Editor view not available");
  });
});

describe("the stored transcript, written by the session's controller alone", () => {
  type Step =
    "chunk:a" | "chunk:late" | "chunk:new" | "chunk:b" | "done" | "error" | "tool:r1" | "use:u1" | "tool:r1 again" | "title" | "cancel" | "send" | "pagehide";
  // Only what the events leave: the user's messages and a cancel's own marked entries are left out.
  const cases: Array<{ name: string; steps: Step[]; stored: unknown[] }> = [
    { name: "chunks join into one message at the done chunk", steps: ["chunk:a", "chunk:b", "done"], stored: ["ab"] },
    { name: "a tool entry closes the text before it; a done after it stores nothing", steps: ["chunk:a", "tool:r1", "done"], stored: ["a", "tool:r1"] },
    { name: "tool use entries are stored like requests", steps: ["use:u1"], stored: ["tool:u1"] },
    { name: "a done chunk without text stores nothing", steps: ["done"], stored: [] },
    { name: "the same request twice is stored once", steps: ["tool:r1", "tool:r1 again"], stored: ["tool:r1"] },
    { name: "text after a cancel is not stored", steps: ["chunk:a", "cancel", "chunk:late", "done"], stored: [] },
    { name: "the next reply after a cancel is stored", steps: ["chunk:a", "cancel", "chunk:late", "send", "chunk:new", "done"], stored: ["new"] },
    { name: "the reply after the cancelled one's end is stored", steps: ["cancel", "done", "chunk:b", "done"], stored: ["b"] },
    { name: "a reply that ends in an error keeps its text apart from the next reply", steps: ["chunk:a", "error", "chunk:b", "done"], stored: ["a", "b"] },
    {
      name: "text of a reply that never ended is its own message once the user sends again",
      steps: ["chunk:a", "send", "chunk:b", "done"],
      stored: ["a", "b"],
    },
    { name: "a tool request after a cancel is not stored", steps: ["chunk:a", "cancel", "tool:r1", "done"], stored: [] },
    { name: "text streamed before the page goes is stored", steps: ["chunk:a", "pagehide"], stored: ["a"] },
    { name: "titles store nothing", steps: ["error", "title"], stored: [] },
  ];
  it.each(cases)("$name", async ({ steps, stored }) => {
    const w = world();
    const c = w.open();
    await c.send("m", undefined, w.options);
    for (const step of steps) {
      if (step === "cancel") c.cancel();
      else if (step === "send") await c.send("again", undefined, w.options);
      else if (step === "pagehide") w.pageHide();
      else if (step === "done") w.chunk("", true);
      else if (step === "error") w.emit("chat-error", { error: "x" });
      else if (step === "title") w.emit("chat-title-generated", { title: "T" });
      else if (step === "use:u1") w.emit("chat-tool-use", { request_id: "u1", tool_name: "Bash", tool_input: {} });
      else if (step.startsWith("tool:")) w.request("r1", "mcp__tessel-document__read_document", { format: "md" });
      else w.chunk(step.slice("chunk:".length));
    }
    const left = w.store.readChatMessages("S1").filter((m) => m.role !== "user" && !m.cancelled);
    expect(left.map((m) => (m.type === "tool_use" ? `tool:${m.id}` : m.content))).toEqual(stored);
  });

  it("stores the user's message of a new session before a reply that beats the shell's answer", async () => {
    let answer!: (id: string) => void;
    const w = world({ handler: (name) => (name === "start_chat_session" ? new Promise((r) => (answer = r)) : undefined) });
    const c = w.open();
    const sent = c.send("hi", undefined, w.options);
    await Promise.resolve();
    w.chunk("Hello");
    w.request("r1", "mcp__tessel-document__read_document", { format: "md" });
    expect(w.stored()).toEqual([]);
    answer("S1");
    await sent;
    await vi.waitFor(() => expect(w.submitted()).toHaveLength(1));
    w.chunk("", true);
    expect(w.stored()).toEqual(["hi", "Hello", "tool:r1"]);
  });

  it("a session nobody follows after a reload keeps its replies when the page goes again: stored once, its tool requests never run", async () => {
    const w = world();
    const say = (payload: Record<string, unknown>, name = "chat-stream-chunk") => w.hub.receive(name, { session_id: "R", ...payload });
    say({ chunk: "first reply", done: false });
    say({ chunk: "", done: true });
    say({ chunk: "still ", done: false });
    say({ request_id: "r9", tool_name: "mcp__tessel-document__insert_line", tool_input: { line: 1, markup: "x" } }, "chat-tool-request");
    say({ chunk: "going", done: false });
    w.pageHide();
    w.pageHide();
    const stored = w.store.readChatMessages("R");
    expect(stored.map((m) => m.content ?? `tool:${m.id}`)).toEqual(["first reply", "still ", "tool:r9", "going"]);
    await new Promise((r) => setTimeout(r, 50));
    expect(w.submitted()).toEqual([]);
  });

  it("a reply that ended before the shell's answer is stored after the user's message; its tool request is over with it and never run", async () => {
    let answer!: (id: string) => void;
    const w = world({ handler: (name) => (name === "start_chat_session" ? new Promise((r) => (answer = r)) : undefined) });
    const c = w.open();
    const sent = c.send("hi", undefined, w.options);
    await Promise.resolve();
    w.chunk("Hello");
    w.request("r1", "mcp__tessel-document__read_document", { format: "md" });
    w.chunk("", true);
    answer("S1");
    await sent;
    expect(w.stored()).toEqual(["hi", "Hello", "tool:r1"]);
    await new Promise((r) => setTimeout(r, 50));
    expect(w.submitted()).toEqual([]);
  });

  it("keeps interleaved sessions of the background apart, with unique ids and full tool entries", () => {
    const w = world();
    for (const sessionId of ["A", "B"])
      w.background.register({ sessionId, documentPublicId: DOC, documentTitle: "Plan", documentEmojiIcon: "📄", userPublicID: "u1", directory: null });
    const say = (s: string, chunk: string, done = false) => w.hub.receive("chat-stream-chunk", { session_id: s, chunk, done });
    say("A", "a1");
    say("B", "b1");
    w.hub.receive("chat-tool-use", { session_id: "A", request_id: "r1", tool_name: "Read", tool_input: { file_path: "/a" } });
    say("B", "b2");
    say("A", "a2");
    say("B", "", true);
    say("A", "", true);
    const a = w.store.readChatMessages("A");
    expect(a.map((m) => m.content ?? m.id)).toEqual(["a1", "r1", "a2"]);
    expect(a[1]).toEqual({ id: "r1", role: "assistant", type: "tool_use", toolName: "Read", toolUseId: "r1", toolInput: { file_path: "/a" } });
    expect(w.store.readChatMessages("B").map((m) => m.content)).toEqual(["b1b2"]);
    const ids = [...a, ...w.store.readChatMessages("B")].map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("writes storage only at closing points, not per chunk", () => {
    const w = world();
    w.background.register({ sessionId: "S1", documentPublicId: DOC, documentTitle: "Plan", documentEmojiIcon: "📄", userPublicID: "u1", directory: null });
    const set = vi.spyOn(w.storage, "setItem");
    const transcriptWrites = () => set.mock.calls.filter(([key]) => key === "tessel-chat-messages:S1").length;
    for (let i = 0; i < 100; i++) w.chunk("x");
    expect(transcriptWrites()).toBe(0);
    w.chunk("", true);
    expect(transcriptWrites()).toBe(1);
  });

  it("a reply nobody followed (a reload mid-turn) is stored once by the view that takes it up, and once when the background had it", async () => {
    const w = world();
    const saved: ChatThreadRecord = { sessionId: "S1", title: "T", directory: null, lastMessageTime: 1, createdAt: 1 };
    w.chunk("before");
    w.emit("chat-tool-use", { request_id: "u1", tool_name: "Read", tool_input: {} });
    w.chunk("now");
    const first = w.open(saved);
    expect(w.stored()).toEqual(["before", "tool:u1"]);
    expect(first.snapshot().streamingContent).toBe("now");
    first.detach();
    // The background replays the same events and the view after it again: nothing doubles.
    const again = w.open(saved);
    w.chunk("", true);
    expect(w.stored()).toEqual(["before", "tool:u1", "now"]);
    await w.flushFrames();
    expect(again.snapshot().messages.map((m) => m.content ?? m.id)).toEqual(["before", "u1", "now"]);
  });
});
