import { describe, expect, it, vi } from "vitest";
import { ChatHub, CHAT_EVENT_NAMES } from "./chatHub";
import type { ChatEvent } from "./types";

function setup(invoke = vi.fn(async (_name: string, _args: Record<string, unknown>): Promise<unknown> => null)) {
  const hub = new ChatHub({ desktop: true, invoke });
  return { hub, invoke };
}

const chunk = (session_id: string, chunk: string, done = false) => ["chat-stream-chunk", { session_id, chunk, done }] as const;
const tool = (session_id: string, request_id: string, name = "chat-tool-request") =>
  [name, { session_id, request_id, tool_name: "mcp__tessel-document__read_document", tool_input: { format: "md" } }] as const;

describe("delivery", () => {
  it("delivers each event with a key that stays the same in every replay and differs across events", () => {
    const { hub } = setup();
    const live: string[] = [];
    hub.subscribe("S", (_e, key) => live.push(key));
    hub.receive(...chunk("S", "a"));
    hub.receive(...tool("S", "r1"));
    const replayed: string[] = [];
    hub.subscribe("S", (_e, key) => replayed.push(key))();
    expect(replayed).toEqual(live);
    expect(new Set(live).size).toBe(2);
  });

  it("keeps a whole reply nobody followed for the controller that takes the session up", () => {
    const { hub } = setup();
    hub.receive(...chunk("S", "a"));
    hub.receive(...tool("S", "r1"));
    hub.receive(...chunk("S", "b", true));
    const replay: ChatEvent[] = [];
    hub.subscribe("S", (e) => replay.push(e))();
    expect(replay.map((e) => e.type)).toEqual(["streamChunk", "toolRequest", "streamChunk"]);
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

  it("replies that ended before anyone subscribed reach the next subscriber whole; once a heard reply ends, the buffer settles", () => {
    const { hub } = setup();
    const seen: string[] = [];
    const text = (e: ChatEvent) => seen.push(e.type === "streamChunk" ? `${e.chunk}${e.done ? "|" : ""}` : e.type);
    // Nobody listening: the controller that takes the session up stores these from the replay.
    for (const word of ["old", "new"]) {
      hub.receive(...chunk("S", word));
      hub.receive(...chunk("S", "", true));
    }
    const stop = hub.subscribe("S", text);
    expect(seen).toEqual(["old", "|", "new", "|"]);
    hub.receive(...chunk("S", "next"));
    hub.receive(...chunk("S", "", true));
    stop();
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
    // The session's controller, which stores each reply as it ends.
    const stopFollowing = hub.subscribe("S", () => {});
    hub.receive("chat-title-generated", { session_id: "S", title: "Old" });
    hub.receive("chat-title-generated", { session_id: "S", title: "New" });
    for (let turn = 0; turn < 50; turn++) {
      for (let i = 0; i < 20; i++) hub.receive(...chunk("S", `t${turn}c${i}`));
      hub.receive(...tool("S", `r${turn}`));
      if (turn !== 7) hub.claimToolRequest(`r${turn}`);
      hub.receive(...chunk("S", "", true));
    }
    stopFollowing();
    hub.receive(...chunk("S", "now"));
    const replay: ChatEvent[] = [];
    hub.subscribe("S", (e) => replay.push(e))();
    expect(replay).toEqual([
      { type: "titleGenerated", title: "New" },
      { type: "streamChunk", chunk: "", done: true },
      { type: "streamChunk", chunk: "now", done: false },
    ]);
    expect(hub.claimToolRequest("r7")).toBe(false);
  });

  it("a request in a reply nobody followed is over when the reply ends: shown to the next subscriber, never run", () => {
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
      expect(invoke).toHaveBeenCalledWith("submit_chat_tool_result", {
        sessionId: "S",
        requestId: "late",
        result: { success: false, error: "Request cancelled" },
      }),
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
    expect(warn).toHaveBeenCalledWith("[ChatHub] Received chat-error with unknown session_id:", "boom");
    const seen: ChatEvent[] = [];
    hub.subscribe("unknown", (e) => seen.push(e));
    expect(seen).toEqual([{ type: "error", error: "boom" }]);
  });
});

describe("commands and listeners", () => {
  it("outside the desktop shell nothing reaches the shell", async () => {
    const invoke = vi.fn();
    const hub = new ChatHub({ desktop: false, invoke });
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
    const full = new ChatHub({ desktop: true, invoke: vi.fn() });
    const end = full.connect(async (name, handler) => {
      all.push(name);
      if (name === "chat-stream-chunk") handler({ payload: { session_id: "Z", chunk: "q", done: false } });
      return () => {};
    });
    await vi.waitFor(() => expect(all).toEqual([...CHAT_EVENT_NAMES]));
    const heard: ChatEvent[] = [];
    full.subscribe("Z", (e) => heard.push(e))();
    expect(heard).toEqual([{ type: "streamChunk", chunk: "q", done: false }]);
    end();
  });
});
