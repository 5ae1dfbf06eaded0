// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { EditorState } from "prosemirror-state";
import { EditorView } from "prosemirror-view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { AGENT_TRANSACTION_META } from "../../agent";
import { BackgroundToolExecutor } from "./BackgroundToolExecutor";
import { ChatHub } from "../model/chatHub";
import { ChatHubProvider } from "./ChatHubProvider";
import { fakeChatStore } from "../model/testing/fakes";
import type { ChatThreadRecord } from "../model/types";
import { b } from "../../document/testing/builders";
import { ChatThread } from "./ChatThread";
import { type ChatSlots, ChatSlotsProvider } from "./ChatSlots";

const DOC = "doc123456789a";
// One thread view per thread, as the panel keys it.
const ThreadKey = ({ children }: { children: React.ReactNode }) => <>{children}</>;
type Handler = (name: string, args: Record<string, unknown>) => unknown;
// What other features draw in the thread's places, marked so the test sees where each lands.
const slots: ChatSlots = {
  ConnectAgentSlot: ({ children }) => <>{children}</>,
  ConnectAgentButton: () => null,
  Thread: ({ documentId, getYDoc, children }) => (
    <div data-scope={documentId} data-has-ydoc={String(getYDoc() !== null)}>
      {children}
    </div>
  ),
  ToolRowEnd: ({ toolUseId }) => <span>{`+${toolUseId}`}</span>,
  AfterUserMessage: ({ turnId }) => <span className="after-user" data-turn={turnId} />,
};

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  globalThis.requestAnimationFrame = (cb) => setTimeout(() => cb(0), 0) as unknown as number;
  globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function setup(opts: { handler?: Handler; initialThread?: ChatThreadRecord | null; noView?: boolean; store?: ReturnType<typeof fakeChatStore> } = {}) {
  const fake = opts.store ?? fakeChatStore(() => Date.now());
  const calls: Array<[string, Record<string, unknown>]> = [];
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    calls.push([name, args]);
    if (opts.handler) {
      const out = await opts.handler(name, args);
      if (out !== undefined) return out;
    }
    if (name === "start_chat_session") return (args.sessionId as string) ?? "S1";
    return null;
  });
  const hub = new ChatHub({ desktop: true, invoke });
  const ydoc = new Y.Doc();
  const view = new EditorView(document.createElement("div"), {
    state: EditorState.create({ doc: b.doc(b.t("Plan"), b.p("Intro"), b.p("End")) }),
    dispatchTransaction(tr) {
      agentTagged.push(tr.getMeta(AGENT_TRANSACTION_META) === true);
      view.updateState(view.state.apply(tr));
    },
  });
  const agentTagged: boolean[] = [];
  const onExit = vi.fn();
  const onDelete = vi.fn();
  const thread = (initialThread: ChatThreadRecord | null) => (
    <ChatThread
      documentPublicId={DOC}
      documentTitle="Plan"
      documentEmojiIcon="📄"
      userPublicID="u1"
      getDocumentView={() => (opts.noView ? null : view)}
      getYDoc={() => ydoc}
      onEmojiChange={() => {}}
      initialThread={initialThread}
      onExit={onExit}
      onDelete={onDelete}
      store={fake.store}
    />
  );
  const tree = (show: boolean, initialThread: ChatThreadRecord | null = opts.initialThread ?? null) => (
    <ChatHubProvider hub={hub}>
      <BackgroundToolExecutor
        registry={null}
        services={{ editors: { get: () => null }, store: fake.store, updateDocument: async () => ({ status: 200 }), isLocalDocument: async () => false }}
      >
        <ChatSlotsProvider slots={slots}>
          {show ? <ThreadKey key={initialThread?.sessionId ?? "new"}>{thread(initialThread)}</ThreadKey> : null}
        </ChatSlotsProvider>
      </BackgroundToolExecutor>
    </ChatHubProvider>
  );
  const utils = render(tree(true));
  const emit = (name: string, payload: Record<string, unknown>) => act(() => hub.receive(name, { session_id: "S1", ...payload }));
  const chunk = (text: string, done = false) => emit("chat-stream-chunk", { chunk: text, done });
  const field = () => screen.getByPlaceholderText("Ask something about this document...") as HTMLTextAreaElement;
  const send = async (text: string) => {
    fireEvent.change(field(), { target: { value: text } });
    await act(async () => {
      fireEvent.keyDown(field(), { key: "Enter" });
    });
  };
  return {
    ...fake,
    hub,
    calls,
    invoke,
    view,
    agentTagged,
    onExit,
    onDelete,
    emit,
    chunk,
    send,
    unmount: () => utils.rerender(tree(false)),
    show: (initial: ChatThreadRecord | null) => utils.rerender(tree(true, initial)),
    container: utils.container,
  };
}

const named = (calls: Array<[string, Record<string, unknown>]>, name: string) => calls.filter(([n]) => n === name).map(([, a]) => a);
const texts = (container: HTMLElement) => Array.from(container.querySelectorAll(".chat-row")).map((r) => r.textContent);

// The turn's logic is tested on its controller (chat/threadController.test.ts);
// these check what the view shows of it.
describe("ChatThread conversation", () => {
  it("starts the session, streams the reply, runs a tool in the editor and saves the thread", async () => {
    localStorage.setItem("tessel-chat-model", "claude-unknown-model");
    const t = setup();
    await t.send("Add a line");
    expect(named(t.calls, "start_chat_session")[0]).toMatchObject({
      documentPublicId: DOC,
      documentTitle: "Plan",
      message: "Add a line",
      model: "claude-unknown-model",
      permissionMode: "write",
      userProvidedDirectory: null,
      sessionId: null,
    });
    expect(t.store.readChatThreads(DOC).map((r) => r.sessionId)).toEqual(["S1"]);
    expect(t.store.readLastChatSession(DOC)).toBe("S1");
    expect(t.store.readChatMessages("S1").map((m) => m.content)).toEqual(["Add a line"]);

    t.chunk("I will ");
    t.chunk("insert it.");
    expect(screen.getByText("I will insert it.")).toBeTruthy();
    t.emit("chat-tool-request", { request_id: "r1", tool_name: "mcp__tessel-document__insert_line", tool_input: { line: 1, markup: "Hello" } });
    await waitFor(() => expect(named(t.calls, "submit_chat_tool_result")).toHaveLength(1));
    const submitted = named(t.calls, "submit_chat_tool_result")[0];
    expect(submitted).toMatchObject({ sessionId: "S1", requestId: "r1", result: { success: true } });
    expect(t.view.state.doc.child(1).textContent).toBe("Hello");
    expect(t.agentTagged).toContain(true);
    expect(t.store.readChatMessages("S1").find((m) => m.id === "r1")?.toolResult).toEqual(submitted.result);
    // Text streamed before the tool call stands as its own message above it.
    // The finished call's row and the user's message carry their places for other features.
    expect(texts(t.container)).toEqual(["Add a line", "I will insert it.", "insert_lineHello+r1"]);
    const userId = t.store.readChatMessages("S1").find((m) => m.role === "user")?.id;
    expect([...t.container.querySelectorAll(".after-user")].map((e) => e.getAttribute("data-turn"))).toEqual([userId]);
    expect(t.container.querySelector("[data-scope]")?.getAttribute("data-scope")).toBe(DOC);
    expect(t.container.querySelector("[data-scope]")?.getAttribute("data-has-ydoc")).toBe("true");

    t.chunk("Done.");
    t.emit("chat-title-generated", { title: "Adding a line" });
    t.chunk("", true);
    expect(screen.getByText("Adding a line")).toBeTruthy();
    expect(t.store.readChatThreads(DOC)[0].title).toBe("Adding a line");
    expect(t.container.querySelector(".chat-working")).toBeNull();
    expect(t.container.querySelectorAll(".chat-elapsed")).toHaveLength(1);
    expect(screen.getByTitle("Send")).toBeTruthy();
  });

  it("answers a tool request without an editor with an error the row shows", async () => {
    const t = setup({ noView: true });
    await t.send("hi");
    t.emit("chat-tool-request", { request_id: "r1", tool_name: "mcp__tessel-document__read_document", tool_input: {} });
    await waitFor(() => expect(named(t.calls, "submit_chat_tool_result")).toHaveLength(1));
    expect(named(t.calls, "submit_chat_tool_result")[0].result).toEqual({ success: false, error: "Editor view not available" });
    expect(t.container.querySelector(".chat-tool-error")?.textContent).toBe("Editor view not available");
  });

  it("a first message the shell refuses shows the start-up error; Retry sends the same text again", async () => {
    let fail = true;
    const t = setup({
      handler: (name) => {
        if (name === "start_chat_session" && fail) throw new Error("Sidecar bundle not found");
      },
    });
    await t.send("  keep my words  ");
    expect(screen.getByText("Failed to start chat session: Sidecar bundle not found")).toBeTruthy();
    expect(t.store.readChatThreads(DOC)).toEqual([]);
    fail = false;
    await act(async () => {
      fireEvent.click(screen.getByText("Retry"));
    });
    const starts = named(t.calls, "start_chat_session");
    expect(starts.map((a) => a.message)).toEqual(["  keep my words  ", "  keep my words  "]);
    expect(texts(t.container)).toEqual(["  keep my words  "]);
    expect(t.store.readChatMessages("S1").map((m) => m.content)).toEqual(["  keep my words  "]);
  });

  it("a send that cannot be resumed shows the error strip, and Retry sends the text again", async () => {
    let failing = true;
    const t = setup({
      handler: (name, args) => {
        if (name === "send_chat_message" && failing) throw new Error("Failed to write to sidecar: Broken pipe");
        if (name === "start_chat_session" && args.sessionId && failing) throw new Error("Claude CLI not found at: /x");
      },
    });
    await t.send("one");
    t.chunk("", true);
    await t.send("two");
    expect(screen.getByRole("alert").textContent).toContain("Failed to send message: Failed to write to sidecar: Broken pipe");
    failing = false;
    await act(async () => {
      fireEvent.click(screen.getByText("Retry"));
    });
    expect(named(t.calls, "send_chat_message").at(-1)).toMatchObject({ message: "two" });
    expect(screen.queryByRole("alert")).toBeNull();
    expect(t.store.readChatMessages("S1").filter((m) => m.content === "two")).toHaveLength(1);
  });
});

describe("ChatThread lifecycle", () => {
  it("reopening a finished thread shows its stored messages and replays nothing", async () => {
    const t = setup();
    await t.send("Q");
    t.chunk("A");
    t.chunk("", true);
    t.unmount();
    t.show(t.store.readChatThreads(DOC)[0]);
    await waitFor(() => expect(texts(t.container)).toEqual(["Q", "A"]));
    expect(screen.getByTitle("Send")).toBeTruthy();
  });

  it("a long thread draws its latest messages first and older ones as the reader scrolls up", async () => {
    const t = setup();
    await t.send("first");
    t.chunk("", true);
    t.store.writeChatMessages(
      "S1",
      Array.from({ length: 150 }, (_, i) => ({ id: `m${i}`, role: "user" as const, content: `message ${i}` })),
    );
    t.unmount();
    t.show(t.store.readChatThreads(DOC)[0]);
    await waitFor(() => expect(texts(t.container).at(-1)).toBe("message 149"));
    expect(texts(t.container)).toHaveLength(24);
    const area = t.container.querySelector(".chat-thread-messages")!;
    fireEvent.scroll(area, { target: { scrollTop: 0 } });
    expect(texts(t.container)).toHaveLength(124);
    fireEvent.scroll(area, { target: { scrollTop: 0 } });
    expect(texts(t.container)).toHaveLength(150);
    expect(texts(t.container)[0]).toBe("message 0");
  });
});
