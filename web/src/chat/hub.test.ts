import { describe, expect, it, vi } from "vitest";
import { ChatHub, CHAT_EVENT_NAMES } from "./hub";
import { fakeChatStore } from "./testing/fakes";
import type { ChatEvent } from "./types";

function setup(invoke = vi.fn(async (_name: string, _args: Record<string, unknown>): Promise<unknown> => null)) {
  const { store, storage } = fakeChatStore();
  let clock = 1_000;
  const hub = new ChatHub({ desktop: true, invoke, store, now: () => clock++ });
  return { hub, store, storage, invoke };
}

const chunk = (session_id: string, chunk: string, done = false) => ["chat-stream-chunk", { session_id, chunk, done }] as const;
const tool = (session_id: string, request_id: string, name = "chat-tool-request") =>
  [name, { session_id, request_id, tool_name: "mcp__tessel-document__read_document", tool_input: { format: "md" } }] as const;

describe("event intake and storage", () => {
  type Step = readonly [string, unknown] | "cancel" | "send" | "pagehide";
  const cases: Array<{ name: string; steps: Step[]; stored: unknown[] }> = [
    { name: "chunks join into one message at the done chunk", steps: [chunk("S", "Hel"), chunk("S", "lo"), chunk("S", "", false), chunk("S", "x", true)], stored: ["Hello"] },
    { name: "a tool entry closes the text before it; a done after it stores nothing", steps: [chunk("S", "a"), tool("S", "r1"), chunk("S", "", true)], stored: ["a", "tool:r1"] },
    { name: "tool use entries are stored like requests", steps: [tool("S", "u1", "chat-tool-use")], stored: ["tool:u1"] },
    { name: "a done chunk without text stores nothing", steps: [chunk("S", "", true)], stored: [] },
    { name: "the same request twice is stored once", steps: [tool("S", "r1"), tool("S", "r1")], stored: ["tool:r1"] },
    { name: "text after a cancel is not stored", steps: [chunk("S", "a"), "cancel", chunk("S", "late"), chunk("S", "", true)], stored: [] },
    { name: "the next reply after a cancel is stored", steps: [chunk("S", "a"), "cancel", chunk("S", "late"), "send", chunk("S", "new"), chunk("S", "", true)], stored: ["new"] },
    { name: "the reply after the cancelled one's end is stored", steps: ["cancel", chunk("S", "", true), chunk("S", "b"), chunk("S", "", true)], stored: ["b"] },
    { name: "a reply that ends in an error keeps its text apart from the next reply", steps: [chunk("S", "a"), ["chat-error", { session_id: "S", error: "x" }], chunk("S", "b"), chunk("S", "", true)], stored: ["a", "b"] },
    { name: "text of a reply that never ended is its own message once the user sends again", steps: [chunk("S", "a"), "send", chunk("S", "b"), chunk("S", "", true)], stored: ["a", "b"] },
    { name: "a tool request after a cancel is not stored", steps: [chunk("S", "a"), "cancel", tool("S", "r1"), chunk("S", "", true)], stored: [] },
    { name: "text streamed before the page goes is stored", steps: [chunk("S", "half"), "pagehide"], stored: ["half"] },
    { name: "titles store nothing", steps: [["chat-error", { session_id: "S", error: "x" }], ["chat-title-generated", { session_id: "S", title: "T" }]], stored: [] },
  ];
  it.each(cases)("$name", async ({ steps, stored }) => {
    const { hub, store } = setup();
    for (const step of steps) {
      if (step === "cancel") await hub.cancelRequest("S");
      else if (step === "pagehide") hub.flushAllPending();
      else if (step === "send") await hub.sendMessage({ sessionId: "S", message: "m", model: "x", userProvidedDirectory: null });
      else hub.receive(step[0], step[1]);
    }
    expect(store.readChatMessages("S").map((m) => (m.type === "tool_use" ? `tool:${m.id}` : m.content))).toEqual(stored);
  });

  it("keeps interleaved sessions apart, with unique ids and full tool entries", () => {
    const { hub, store } = setup();
    hub.receive(...chunk("A", "a1"));
    hub.receive(...chunk("B", "b1"));
    hub.receive(...tool("A", "r1"));
    hub.receive(...chunk("B", "b2"));
    hub.receive(...chunk("A", "a2"));
    hub.receive(...chunk("B", "", true));
    hub.receive(...chunk("A", "", true));
    const a = store.readChatMessages("A");
    expect(a.map((m) => m.content ?? m.id)).toEqual(["a1", "r1", "a2"]);
    expect(a[1]).toEqual({
      id: "r1", role: "assistant", type: "tool_use", toolName: "mcp__tessel-document__read_document", toolUseId: "r1", toolInput: { format: "md" },
    });
    expect(store.readChatMessages("B").map((m) => m.content)).toEqual(["b1b2"]);
    const ids = [...a, ...store.readChatMessages("B")].map((m) => m.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it("writes storage only at closing points, not per chunk", () => {
    const { hub, storage } = setup();
    for (let i = 0; i < 100; i++) hub.receive(...chunk("S", "x"));
    expect(storage.writes).toBe(0);
    hub.receive(...chunk("S", "", true));
    expect(storage.writes).toBe(1);
  });

  it("stores the user's message of a new session before a reply that beats the shell's answer", async () => {
    let answer!: (id: string) => void;
    const invoke = vi.fn((name: string) => (name === "start_chat_session" ? new Promise((r) => (answer = r)) : Promise.resolve(null)));
    const { hub, store } = setup(invoke as never);
    const started = hub.startSession({
      documentPublicId: "d", documentTitle: "T", message: "hi", model: "m", userProvidedDirectory: null,
      userMessage: { id: "msg-user", role: "user", content: "hi" },
    });
    hub.receive(...chunk("N", "Hello"));
    hub.receive(...tool("N", "r1"));
    hub.receive(...chunk("N", "", true));
    expect(store.readChatMessages("N")).toEqual([]);
    answer("N");
    expect(await started).toBe("N");
    expect(store.readChatMessages("N").map((m) => m.content ?? m.id)).toEqual(["hi", "Hello", "r1"]);
    expect(invoke).toHaveBeenCalledWith("start_chat_session", {
      documentPublicId: "d", documentTitle: "T", message: "hi", model: "m", userProvidedDirectory: null,
      sessionId: null, attachments: null, permissionMode: null,
    });
  });

  it("a failed start releases replies it held back", async () => {
    const invoke = vi.fn(async (name: string) => {
      if (name === "start_chat_session") throw new Error("Timeout waiting for Claude session ID");
      return null;
    });
    const { hub, store } = setup(invoke as never);
    const started = hub.startSession({ documentPublicId: "d", documentTitle: "T", message: "hi", model: "m", userProvidedDirectory: null });
    hub.receive(...chunk("other", "text"));
    hub.receive(...chunk("other", "", true));
    await expect(started).rejects.toThrow("Timeout waiting for Claude session ID");
    expect(store.readChatMessages("other").map((m) => m.content)).toEqual(["text"]);
  });
});

describe("buffers and subscribers", () => {
  it("replays the buffer to a late subscriber, then delivers to all in subscription order", () => {
    const { hub } = setup();
    hub.receive(...chunk("S", "1"));
    hub.receive(...chunk("S", "2"));
    hub.receive(...tool("S", "r"));
    const seen: string[] = [];
    const label = (who: string) => (e: ChatEvent) => seen.push(`${who}:${e.type === "streamChunk" ? e.chunk : e.type}`);
    const endFirst = hub.subscribe("S", label("a"));
    expect(seen).toEqual(["a:1", "a:2", "a:toolRequest"]);
    hub.subscribe("S", label("b"));
    seen.length = 0;
    hub.receive(...chunk("S", "4"));
    expect(seen).toEqual(["a:4", "b:4"]);
    endFirst();
    hub.receive(...chunk("S", "5"));
    expect(seen).toEqual(["a:4", "b:4", "b:5"]);
  });

  it("a reply that ended before anyone subscribed reaches the next subscriber whole, then settles", () => {
    const { hub } = setup();
    const seen: string[] = [];
    const text = (e: ChatEvent) => seen.push(e.type === "streamChunk" ? `${e.chunk}${e.done ? "|" : ""}` : e.type);
    // Two replies with nobody listening: only the last stays whole, so the buffer stays bounded.
    for (const word of ["old", "new"]) {
      hub.receive(...chunk("S", word));
      hub.receive(...chunk("S", "", true));
    }
    hub.subscribe("S", text)();
    expect(seen).toEqual(["|", "new", "|"]);
    seen.length = 0;
    hub.subscribe("S", text)();
    expect(seen).toEqual(["|"]);
  });

  it("clearEventBuffer keeps subscribers; stopSession drops both only when the shell agrees", async () => {
    let fail = true;
    const invoke = vi.fn(async () => {
      if (fail) throw new Error("Session S not found");
      return null;
    });
    const { hub } = setup(invoke as never);
    const seen: ChatEvent[] = [];
    hub.receive(...chunk("S", "1"));
    hub.clearEventBuffer("S");
    hub.subscribe("S", (e) => seen.push(e));
    expect(seen).toEqual([]);
    hub.receive(...chunk("S", "2"));
    expect(seen).toHaveLength(1);

    await expect(hub.stopSession("S")).rejects.toThrow("Session S not found");
    const replay: ChatEvent[] = [];
    hub.subscribe("S", (e) => replay.push(e))();
    expect(replay).toHaveLength(1);

    fail = false;
    await hub.stopSession("S");
    hub.receive(...chunk("S", "3"));
    expect(seen).toHaveLength(1);
    const after: ChatEvent[] = [];
    hub.subscribe("S", (e) => after.push(e));
    expect(after).toEqual([{ type: "streamChunk", chunk: "3", done: false }]);
  });

  it("keeps only what a late subscriber needs once a reply ends, however long the session; a request left over from an ended reply is not replayed", () => {
    const { hub } = setup();
    hub.receive("chat-title-generated", { session_id: "S", title: "Old" });
    hub.receive("chat-title-generated", { session_id: "S", title: "New" });
    for (let turn = 0; turn < 50; turn++) {
      for (let i = 0; i < 20; i++) hub.receive(...chunk("S", `t${turn}c${i}`));
      hub.receive(...tool("S", `r${turn}`));
      if (turn !== 7) hub.claimToolRequest(`r${turn}`);
      hub.receive(...chunk("S", "", true));
    }
    hub.receive(...chunk("S", "now"));
    const replay: ChatEvent[] = [];
    hub.subscribe("S", (e) => replay.push(e))();
    // Nobody was subscribed, so the last ended reply (turn 49) is kept whole for the view that comes next.
    const read = { toolName: "mcp__tessel-document__read_document", toolInput: { format: "md" } };
    expect(replay).toEqual([
      { type: "titleGenerated", title: "New" },
      { type: "streamChunk", chunk: "", done: true },
      ...Array.from({ length: 20 }, (_, i) => ({ type: "streamChunk", chunk: `t49c${i}`, done: false })),
      { type: "toolRequest", requestId: "r49", ...read },
      { type: "streamChunk", chunk: "", done: true },
      { type: "streamChunk", chunk: "now", done: false },
    ]);
    expect(hub.claimToolRequest("r7")).toBe(false);
  });

  it("a request inside the kept last reply is over with it: shown to the next subscriber, never run", () => {
    const { hub } = setup();
    hub.receive(...chunk("S", "a"));
    hub.receive(...tool("S", "late"));
    hub.receive(...chunk("S", "", true));
    const replay: ChatEvent[] = [];
    hub.subscribe("S", (e) => replay.push(e))();
    expect(replay.some((e) => e.type === "toolRequest" && e.requestId === "late")).toBe(true);
    expect(hub.claimToolRequest("late")).toBe(false);
  });

  it("a tool request that comes after a cancel is answered as cancelled and never reaches a later subscriber", async () => {
    const { hub, invoke } = setup();
    hub.receive(...chunk("S", "working"));
    await hub.cancelRequest("S");
    hub.receive(...tool("S", "late"));
    const seen: ChatEvent[] = [];
    hub.subscribe("S", (e) => seen.push(e));
    expect(seen.some((e) => e.type === "toolRequest")).toBe(false);
    expect(hub.isToolRequestHandled("late")).toBe(true);
    await vi.waitFor(() =>
      expect(invoke).toHaveBeenCalledWith("submit_chat_tool_result", { sessionId: "S", requestId: "late", result: { success: false, error: "Request cancelled" } }),
    );
    // The next turn's requests go through again.
    hub.receive(...chunk("S", "", true));
    hub.receive(...tool("S", "next"));
    expect(seen.filter((e) => e.type === "toolRequest").map((e) => (e as { requestId: string }).requestId)).toEqual(["next"]);
  });

  it("a tool request is claimed once across subscribers and replays", () => {
    const { hub } = setup();
    const ran: string[] = [];
    const runner = (who: string) => (e: ChatEvent) => {
      if (e.type !== "toolRequest" || hub.isToolRequestHandled(e.requestId)) return;
      hub.markToolRequestHandled(e.requestId);
      ran.push(who);
    };
    hub.subscribe("S", runner("view"));
    hub.receive(...tool("S", "r1"));
    hub.subscribe("S", runner("background"));
    expect(ran).toEqual(["view"]);
    expect(hub.claimToolRequest("r1")).toBe(false);
    expect(hub.claimToolRequest("r2")).toBe(true);
  });

  it("an error for an unknown session is warned about and buffered under 'unknown'", () => {
    const { hub } = setup();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    hub.receive("chat-error", { session_id: "unknown", error: "boom" });
    expect(warn).toHaveBeenCalledWith("[LLMMessageProvider] Received chat-error with unknown session_id:", "boom");
    const seen: ChatEvent[] = [];
    hub.subscribe("unknown", (e) => seen.push(e));
    expect(seen).toEqual([{ type: "error", error: "boom" }]);
  });
});

describe("commands and listeners", () => {
  it("outside the desktop shell nothing reaches the shell", async () => {
    const invoke = vi.fn();
    const hub = new ChatHub({ desktop: false, invoke, store: fakeChatStore().store });
    expect(await hub.startSession({ documentPublicId: "d", documentTitle: "", message: "", model: "", userProvidedDirectory: null })).toBe("");
    await hub.sendMessage({ sessionId: "S", message: "", model: "", userProvidedDirectory: null });
    await hub.cancelRequest("S");
    await hub.stopSession("S");
    await hub.submitToolResult({ sessionId: "S", requestId: "r", result: { success: true } });
    const listen = vi.fn();
    hub.connect(listen);
    expect(invoke).not.toHaveBeenCalled();
    expect(listen).not.toHaveBeenCalled();
  });

  it("passes arguments with absent optionals as null", async () => {
    const { hub, invoke } = setup();
    await hub.sendMessage({ sessionId: "S", message: "m", model: "x", userProvidedDirectory: "/w", permissionMode: "plan" });
    await hub.submitToolResult({ sessionId: "S", requestId: "r", result: { success: false, error: "e" } });
    await hub.cancelRequest("S");
    expect(invoke.mock.calls).toEqual([
      ["send_chat_message", { sessionId: "S", message: "m", model: "x", userProvidedDirectory: "/w", attachments: null, permissionMode: "plan" }],
      ["submit_chat_tool_result", { sessionId: "S", requestId: "r", result: { success: false, error: "e" } }],
      ["cancel_chat_request", { sessionId: "S" }],
    ]);
  });

  it("registers listeners one after another in order, and a teardown mid-way removes what was registered", async () => {
    const { hub } = setup();
    const registered: string[] = [];
    const removed: string[] = [];
    let release!: () => void;
    const listen = vi.fn(async (name: string) => {
      if (name === "chat-tool-use") await new Promise<void>((r) => (release = r));
      registered.push(name);
      return () => removed.push(name);
    });
    const teardown = hub.connect(listen);
    await vi.waitFor(() => expect(registered).toEqual(CHAT_EVENT_NAMES.slice(0, 2)));
    teardown();
    release();
    await vi.waitFor(() => expect(removed).toEqual(["chat-stream-chunk", "chat-tool-request", "chat-tool-use"]));
    expect(listen).toHaveBeenCalledTimes(3);

    const all: string[] = [];
    const full = new ChatHub({ desktop: true, invoke: vi.fn(), store: fakeChatStore().store });
    const end = full.connect(async (name, handler) => {
      all.push(name);
      if (name === "chat-stream-chunk") handler({ payload: { session_id: "Z", chunk: "q", done: false } });
      return () => {};
    });
    await vi.waitFor(() => expect(all).toEqual([...CHAT_EVENT_NAMES]));
    expect(full.pendingTextOf("Z")).toBe("q");
    end();
  });
});
