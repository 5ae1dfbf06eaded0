// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChatMessageRecord } from "../model/types";
import { ChatMessage } from "./ChatMessage";
import { JSONView } from "./JSONView";

let invoke: ReturnType<typeof vi.fn>;
beforeEach(() => {
  invoke = vi.fn(async () => null);
  window.__TESSEL__ = { invoke, listen: () => () => {}, emit: () => {} };
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__TESSEL__;
  document.documentElement.classList.remove("dark");
});

const assistant = (content: string, extra: Partial<ChatMessageRecord> = {}): ChatMessageRecord => ({ id: "msg-1", role: "assistant", content, ...extra });
const tool = (extra: Partial<ChatMessageRecord>): ChatMessageRecord => ({
  id: "req-1",
  role: "assistant",
  type: "tool_use",
  toolName: "mcp__tessel-document__replace_line",
  toolUseId: "req-1",
  toolInput: { line: 2, markup: "# New heading" },
  ...extra,
});

describe("agent answers stay inert", () => {
  const hostile = [
    "[click](javascript:alert(1)) [data](data:text/html,<script>alert(2)</script>) [rel](/doc/x)",
    '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned=2"> <a href="javascript:x">a</a>',
    '<div onclick="window.__pwned=3">block html</div>',
    "![remote](https://tracker.example/pixel.png) ![local](file:///etc/passwd)",
    "[ok](https://example.com/page) and <mailto:me@example.com>",
  ].join("\n\n");

  it("draws raw HTML as text, drops unsafe link targets and loads no image until asked", async () => {
    const { container } = render(<ChatMessage message={assistant(hostile)} />);
    const content = container.querySelector(".chat-message-content")!;
    expect(content.querySelector("script, iframe, div[onclick], [onerror]")).toBeNull();
    for (const el of Array.from(container.querySelectorAll("*"))) for (const attr of Array.from(el.attributes)) expect(attr.name.startsWith("on")).toBe(false);
    expect(content.textContent).toContain("<script>window.__pwned = 1</script>");
    expect(content.textContent).toContain('<div onclick="window.__pwned=3">block html</div>');
    const hrefs = Array.from(content.querySelectorAll("a")).map((a) => a.getAttribute("href"));
    expect(hrefs).toEqual(["https://example.com/page", "mailto:me@example.com"]);
    expect(screen.getByText("click").closest("a")).toBeNull();
    expect(content.querySelector("img")).toBeNull();
    expect(screen.getByText("local").closest("button")).toBeNull();

    fireEvent.click(screen.getByText("Load image: remote"));
    expect(content.querySelector("img")?.getAttribute("src")).toBe("https://tracker.example/pixel.png");
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });

  it("opens a safe link through the shell, never by navigating", async () => {
    render(<ChatMessage message={assistant("[ok](https://example.com/page)")} />);
    const link = screen.getByText("ok");
    const notPrevented = fireEvent.click(link);
    expect(notPrevented).toBe(false);
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("open_url", { url: "https://example.com/page" }));
  });
});

describe("ChatMessage", () => {
  it("renders Markdown of a streamed text without a message, and keeps user text as typed", () => {
    const { container, rerender } = render(<ChatMessage content={"## Plan\n\n- **one**\n- `two`"} isStreaming />);
    expect(container.querySelector(".chat-row-assistant h2")?.textContent).toBe("Plan");
    expect(container.querySelectorAll("li")).toHaveLength(2);
    rerender(<ChatMessage message={{ id: "u", role: "user", content: "**not markdown**\nline 2" }} />);
    expect(container.querySelector(".chat-row-user .chat-user-text")?.textContent).toBe("**not markdown**\nline 2");
  });

  it.each([
    [assistant("partial answer", { cancelled: true }), ["partial answer", "Cancelled"]],
    [assistant("Request cancelled", { id: "msg-cancelled-1", cancelled: true }), ["Request cancelled"]],
    [assistant("done", { elapsedTime: 3.14159 }), ["done", "3.1s"]],
    [assistant(""), []],
  ])("shows %j as %j", (message, texts) => {
    const { container } = render(<ChatMessage message={message} />);
    const shown = Array.from(container.querySelectorAll("p")).map((p) => p.textContent);
    expect(shown).toEqual(texts);
    if (message.content === "Request cancelled") expect(container.querySelector(".chat-cancelled-notice")).not.toBeNull();
  });

  it.each([
    [tool({}), "replace_line", "# New heading", null],
    [tool({ toolError: "Line 9 does not exist" }), "replace_line", null, "Line 9 does not exist"],
    [tool({ toolName: "Bash", toolInput: { command: "rm -rf /tmp/x" } }), "Bash", "rm -rf /tmp/x", null],
    [tool({ toolName: "mcp__tessel-document__insert_line", toolInput: [1, 2, 3] as unknown as Record<string, unknown> }), "insert_line", null, null],
  ])("tool row %#: name %s, chip %s, error %s", (message, name, chip, error) => {
    const { container } = render(<ChatMessage message={message} />);
    const nameEl = container.querySelector(".chat-tool-name")!;
    expect(nameEl.textContent).toBe(name);
    expect(nameEl.classList.contains("chat-tool-failed")).toBe(!!error);
    expect(container.querySelector(".chat-tool-summary")?.textContent ?? null).toBe(chip);
    expect(container.querySelector(".chat-tool-error")?.textContent ?? null).toBe(error);
  });

  it("shows a spinner for a pending tool entry", () => {
    const { container } = render(<ChatMessage message={tool({})} isPending />);
    expect(container.querySelector(".chat-spinner")).not.toBeNull();
    expect(container.querySelector(".chat-tool-icon")).toBeNull();
  });

  it("opens the detail dialog; each copy button reads Copied! for two seconds on its own", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<ChatMessage message={tool({ toolResult: { success: true, note: "a\nb\nc" } })} />);
    fireEvent.click(screen.getByRole("button", { name: /replace_line/ }));
    const dialog = screen.getByRole("dialog");
    vi.useFakeTimers();
    const [inputCopy, resultCopy] = within(dialog).getAllByText("Copy");
    expect(inputCopy.getAttribute("aria-label")).toBe("Copy input parameters");
    await act(async () => {
      fireEvent.click(inputCopy);
    });
    expect(writeText).toHaveBeenCalledWith(JSON.stringify({ line: 2, markup: "# New heading" }, null, 2));
    expect(inputCopy.textContent).toBe("Copied!");
    expect(resultCopy.textContent).toBe("Copy");
    await act(async () => {
      vi.advanceTimersByTime(2000);
    });
    expect(inputCopy.textContent).toBe("Copy");
    expect(within(dialog).getByText("3 lines")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a failed copy leaves the button as it was", async () => {
    Object.defineProperty(navigator, "clipboard", { value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) }, configurable: true });
    render(<ChatMessage message={tool({ toolError: "boom" })} />);
    fireEvent.click(screen.getByRole("button", { name: /replace_line/ }));
    expect(within(screen.getByRole("dialog")).getByText("boom")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByLabelText("Copy input parameters"));
    });
    expect(screen.getByLabelText("Copy input parameters").textContent).toBe("Copy");
    fireEvent.click(screen.getByText("Close"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("saves a PDF attachment with its filter, and tells the user when the shell refuses the path", async () => {
    invoke.mockImplementation(async (name: string) => {
      if (name === "builtin:dialog.save") return "/etc/attachment-1.pdf";
      if (name === "builtin:fs.writeFile") throw new Error("path is outside the write scope");
      return null;
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<ChatMessage message={{ id: "m", role: "user", content: "see", attachments: [{ media_type: "application/pdf", data: "JVBERi0x" }] }} />);
    expect(screen.getByText("attachment-1.pdf")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Download file"));
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("builtin:message", expect.objectContaining({ title: "Download Failed" })));
    expect(invoke).toHaveBeenCalledWith("builtin:dialog.save", { defaultPath: "attachment-1.pdf", filters: [{ name: "PDF Files", extensions: ["pdf"] }] });
    expect(invoke).toHaveBeenCalledWith("builtin:fs.writeFile", { path: "/etc/attachment-1.pdf", base64: "JVBERi0x" });
    expect(error).toHaveBeenCalledWith("Failed to download file:", expect.any(Error));
    error.mockRestore();
  });
});

describe("JSONView", () => {
  it("lists entries in order with kinds, expands multi-line strings and toggles to raw JSON", () => {
    document.documentElement.classList.add("dark");
    const data = { text: "one\ntwo\nthree", n: 3, ok: false, nothing: null, list: [1, "a"], obj: { a: 1 } };
    const { container } = render(<JSONView data={data} />);
    const rows = Array.from(container.querySelectorAll("tbody tr"));
    expect(rows.map((r) => r.querySelector(".json-badge")?.textContent)).toEqual(["str", "num", "bool", "null", "arr", "obj"]);
    expect((rows[0].querySelector(".json-badge") as HTMLElement).style.color).toBe("rgb(74, 222, 128)");
    expect(rows[0].textContent).toContain("3 lines");
    expect(rows[0].textContent).toContain("one…");
    fireEvent.click(screen.getByText("3 lines"));
    expect(rows[0].querySelector("pre")?.textContent).toBe("one\ntwo\nthree");
    expect(screen.getByText("collapse")).toBeTruthy();
    expect(rows[4].querySelector(".json-value")?.textContent).toBe("[1, a]");
    fireEvent.click(screen.getByText("Raw JSON"));
    expect(container.querySelector("pre")?.textContent).toBe(JSON.stringify(data, null, 2));
    expect(screen.getByText("← Structured")).toBeTruthy();
  });
});
