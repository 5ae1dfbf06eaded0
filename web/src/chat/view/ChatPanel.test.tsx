// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { BackgroundToolExecutor, useBackgroundToolExecutor } from "./BackgroundToolExecutor";
import { ChatHub } from "../model/chatHub";
import { ChatHubProvider } from "./ChatHubProvider";
import { fakeChatStore } from "../model/testing/fakes";
import type { ChatThreadRecord } from "../model/types";
import { ChatPanel } from "./ChatPanel";
import { ChatPanelFrame } from "./ChatPanelFrame";
import { ChatPanelProvider, useChatPanel } from "./ChatPanelProvider";
import { ChatPanelToggle } from "./ChatPanelToggle";
import { ChatThreadsList } from "./ChatThreadsList";

vi.mock("../../platform/desktop", () => ({ IS_DESKTOP: true, isDesktop: () => true }));

const DOC = "doc123456789a";
let background: ReturnType<typeof useBackgroundToolExecutor>;
function Probe() {
  background = useBackgroundToolExecutor();
  return null;
}

beforeEach(() => {
  localStorage.clear();
  window.__TESSEL__ = { invoke: async () => null, listen: () => () => {}, emit: () => {} };
  globalThis.requestAnimationFrame = (cb) => setTimeout(() => cb(0), 0) as unknown as number;
  globalThis.cancelAnimationFrame = (id) => clearTimeout(id);
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  delete window.__TESSEL__;
  vi.restoreAllMocks();
});

const record = (sessionId: string, title: string | null, at: number): ChatThreadRecord => ({
  sessionId,
  title,
  directory: null,
  lastMessageTime: at,
  createdAt: at,
});

function mount(setupStore?: (s: ReturnType<typeof fakeChatStore>["store"]) => void) {
  const fake = fakeChatStore(() => Date.now());
  setupStore?.(fake.store);
  const calls: string[][] = [];
  const invoke = vi.fn(async (name: string, args: Record<string, unknown>) => {
    calls.push([name, String(args.sessionId ?? "")]);
    return name === "start_chat_session" ? "S-new" : null;
  });
  const hub = new ChatHub({ desktop: true, invoke });
  const utils = render(
    <ChatHubProvider hub={hub}>
      <BackgroundToolExecutor
        registry={null}
        services={{ editors: { get: () => null }, store: fake.store, updateDocument: async () => ({ status: 200 }), isLocalDocument: async () => false }}
      >
        <Probe />
        <ChatPanelProvider documentPublicId={DOC}>
          <ChatPanelToggle />
          <ChatPanelFrame>
            <ChatPanel
              documentPublicId={DOC}
              documentTitle="Plan"
              documentEmojiIcon=""
              userPublicID="u1"
              getDocumentView={() => null}
              getYDoc={() => new Y.Doc()}
              onEmojiChange={() => {}}
              store={fake.store}
            />
          </ChatPanelFrame>
        </ChatPanelProvider>
      </BackgroundToolExecutor>
    </ChatHubProvider>,
  );
  return { ...fake, hub, calls, ...utils };
}

describe("ChatPanel", () => {
  it.each([
    [
      "saved threads and no last session: the list",
      (s: ReturnType<typeof fakeChatStore>["store"]) => s.saveChatThread(DOC, record("A", "Alpha", Date.now())),
      "LLM Chats",
    ],
    [
      "a last session that still exists: that conversation",
      (s: ReturnType<typeof fakeChatStore>["store"]) => {
        s.saveChatThread(DOC, record("A", "Alpha", Date.now()));
        s.writeLastChatSession(DOC, "A");
      },
      "Alpha",
    ],
    [
      "a last session that is gone, no threads: a new conversation",
      (s: ReturnType<typeof fakeChatStore>["store"]) => s.writeLastChatSession(DOC, "gone"),
      "Select Directory",
    ],
  ])("opens with %s", async (_, prepare, text) => {
    mount(prepare);
    await waitFor(() => expect(screen.getByText(text)).toBeTruthy());
  });

  it("New Chat twice gives a fresh conversation each time; Close returns to the list", async () => {
    mount((s) => s.saveChatThread(DOC, record("A", "Alpha", Date.now())));
    await waitFor(() => screen.getByText("New Chat"));
    fireEvent.click(screen.getByText("New Chat"));
    const field = screen.getByPlaceholderText("Ask something about this document...") as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: "draft" } });
    fireEvent.click(screen.getByTitle("Close"));
    await waitFor(() => screen.getByText("New Chat"));
    fireEvent.click(screen.getByText("New Chat"));
    expect((screen.getByPlaceholderText("Ask something about this document...") as HTMLTextAreaElement).value).toBe("");
  });

  it("deleting from the list removes the thread and its messages, stops the session and ends its background work", async () => {
    const t = mount((s) => {
      s.saveChatThread(DOC, record("A", "Alpha", Date.now()));
      s.saveChatThread(DOC, record("B", "Beta", Date.now() - 1000));
      s.writeChatMessages("A", [{ id: "m", role: "user", content: "hi" }]);
    });
    await waitFor(() => screen.getByText("Alpha"));
    act(() =>
      background.registerBackgroundSession({
        sessionId: "A",
        documentPublicId: DOC,
        documentTitle: "Plan",
        documentEmojiIcon: "",
        userPublicID: "u1",
        directory: null,
      }),
    );
    fireEvent.click(screen.getAllByTitle("Delete conversation")[0]);
    expect(screen.queryByText("Alpha")).toBeNull();
    expect(screen.getByText("Beta")).toBeTruthy();
    expect(t.store.readChatMessages("A")).toEqual([]);
    expect(t.calls).toContainEqual(["stop_chat_session", "A"]);
    expect(background.isBackgrounded("A")).toBe(false);
  });

  it("closing the panel keeps the conversation and its streaming reply mounted", async () => {
    const t = mount();
    await waitFor(() => screen.getByText("Select Directory"));
    fireEvent.click(screen.getByTitle("Open chat panel"));
    expect(screen.getByTitle("Close chat panel").getAttribute("aria-pressed")).toBe("true");
    fireEvent.change(screen.getByPlaceholderText("Ask something about this document..."), { target: { value: "go" } });
    await act(async () => {
      fireEvent.keyDown(screen.getByPlaceholderText("Ask something about this document..."), { key: "Enter" });
    });
    act(() => t.hub.receive("chat-stream-chunk", { session_id: "S-new", chunk: "streaming on", done: false }));
    fireEvent.click(screen.getByTitle("Close chat panel"));
    expect(t.store.readChatPanelExpanded(DOC)).toBe(false);
    act(() => t.hub.receive("chat-stream-chunk", { session_id: "S-new", chunk: " and on", done: false }));
    fireEvent.click(screen.getByTitle("Open chat panel"));
    expect(screen.getByText("streaming on and on")).toBeTruthy();
    expect(background.isBackgrounded("S-new")).toBe(false);
  });
});

describe("ChatPanelFrame width", () => {
  it.each([
    ["1200", 800],
    ["120", 300],
    ["abc", 500],
    [null, 500],
    ["640", 640],
  ])("a stored width of %s reads as %i", (stored, width) => {
    if (stored !== null) localStorage.setItem("tessel-chat-panel-width", stored);
    mount();
    expect(screen.getByRole("separator", { hidden: true }).getAttribute("aria-valuenow")).toBe(String(width));
  });

  it("dragging the handle resizes within 300 to 800, stores the width and restores the page afterwards", async () => {
    localStorage.setItem(`tessel-chat-panel-expanded:${DOC}`, "true");
    mount();
    const handle = screen.getByRole("separator", { name: "Resize chat panel" });
    const frame = screen.getByTestId("chat-panel-frame");
    // The drag shows its width once per frame and keeps it when released.
    const nextFrame = () => act(() => new Promise<void>((r) => requestAnimationFrame(() => r())));
    fireEvent.mouseDown(handle, { clientX: 1000 });
    expect(document.body.style.cursor).toBe("col-resize");
    expect(document.body.style.userSelect).toBe("none");
    fireEvent.mouseMove(document, { clientX: 900 });
    await nextFrame();
    expect(handle.getAttribute("aria-valuenow")).toBe("600");
    expect(frame.style.width).toBe("600px");
    fireEvent.mouseMove(document, { clientX: 100 });
    await nextFrame();
    expect(handle.getAttribute("aria-valuenow")).toBe("800");
    fireEvent.mouseMove(document, { clientX: 1900 });
    await nextFrame();
    expect(handle.getAttribute("aria-valuenow")).toBe("300");
    expect(localStorage.getItem("tessel-chat-panel-width")).toBeNull();
    fireEvent.mouseUp(document);
    expect(localStorage.getItem("tessel-chat-panel-width")).toBe("300");
    expect(document.body.style.cursor).toBe("");
    expect(frame.style.width).toBe("300px");
    fireEvent.mouseMove(document, { clientX: 0 });
    await nextFrame();
    expect(handle.getAttribute("aria-valuenow")).toBe("300");
  });

  it("a release before the next frame still keeps the last width", () => {
    localStorage.setItem(`tessel-chat-panel-expanded:${DOC}`, "true");
    mount();
    const handle = screen.getByRole("separator", { name: "Resize chat panel" });
    fireEvent.mouseDown(handle, { clientX: 1000 });
    fireEvent.mouseMove(document, { clientX: 950 });
    fireEvent.mouseUp(document);
    expect(localStorage.getItem("tessel-chat-panel-width")).toBe("550");
    expect(handle.getAttribute("aria-valuenow")).toBe("550");
  });

  it("useChatPanel outside its provider names the provider", () => {
    function Bare() {
      useChatPanel();
      return null;
    }
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<Bare />)).toThrow("useChatPanel must be used within ChatPanelProvider");
  });
});

describe("ChatThreadsList", () => {
  it("shows titles, folders and times, newest first as given, and the empty texts", () => {
    const now = Date.now();
    const { rerender, container } = render(
      <ChatThreadsList
        threads={[{ ...record("A", null, now - 90_000), directory: "/home/me/projects/very/long/path/project" }, record("B", "Beta", now - 3 * 86_400_000)]}
        onSelectThread={() => {}}
        onDeleteThread={() => {}}
        onNewChat={() => {}}
      />,
    );
    const rows = Array.from(container.querySelectorAll(".chat-thread-item")).map((r) => r.textContent);
    expect(rows).toEqual(["New conversation/home/me/projects/very/long/path/projectLast message1 min ago", "BetaLast message3 days ago"]);
    rerender(<ChatThreadsList threads={[]} onSelectThread={() => {}} onDeleteThread={() => {}} onNewChat={() => {}} />);
    expect(screen.getByText("No conversations yet")).toBeTruthy();
    expect(screen.getByText("Start a new chat to begin")).toBeTruthy();
  });
});
