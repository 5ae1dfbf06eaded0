// A thread's turns without React: a real hub whose shell is a script, a fake
// editor (state and dispatch only) and the one tool runner.
import { EditorState, type Transaction } from "prosemirror-state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { b } from "../document/testing/builders";
import { BackgroundExecutor } from "./backgroundExecutor";
import { ChatHub } from "./hub";
import { OpenEditors } from "./openEditors";
import { fakeChatStore } from "./testing/fakes";
import { RESPONSE_TIMEOUT_MS, ThreadController, TIMEOUT_TEXT, type ThreadInputs } from "./threadController";
import { DocumentHold, ToolRunner } from "./toolRunner";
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
  const hub = new ChatHub({ desktop: true, invoke, store: fake.store, now });
  const editor = fakeEditor();
  const ydoc = new Y.Doc();
  let editorOpen = true;
  const services = { registry: () => null, editors: new OpenEditors(), store: fake.store, updateDocument: async () => ({ status: 200 }), isLocalDocument: async () => false };
  const background = new BackgroundExecutor({ ...services, hub });
  const runner = new ToolRunner(services);
  const notes = { pending: "", told: 0 };
  const frames: Array<() => void> = [];
  const open = (initialThread: ChatThreadRecord | null = null) => {
    const inputs: ThreadInputs = { documentPublicId: DOC, documentTitle: "Plan", documentEmojiIcon: "📄", userPublicID: "u1", getYDoc: () => ydoc, initialThread };
    const hold = new DocumentHold(DOC);
    return new ThreadController(
      {
        hub,
        background: { register: (s) => background.register(s), unregister: (id) => background.unregister(id) },
        store: fake.store,
        runTool: (sessionId, requestId, toolName, input) =>
          runner.run({ sessionId, ...inputs }, { requestId, toolName, input }, hold, editorOpen ? { view: editor, ydoc } : null),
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
        now,
      },
      inputs,
    );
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
    ...fake, hub, invoke, editor, background, notes, open, emit, chunk, request, named, submitted, flushFrames, options, thread, stored,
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
    c.dispose();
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

  it("a follow-up that cannot be sent is stored marked; after a reopen Retry sends it once", async () => {
    let failing = true;
    const w = world({
      handler: (name, args) => {
        if (failing && (name === "send_chat_message" || (name === "start_chat_session" && args.sessionId))) throw new Error("Failed to write to sidecar: Broken pipe");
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
    c.dispose();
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
