// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChatInput, type ChatInputProps } from "./ChatInput";

const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);
const PDF = new Uint8Array([0x25, 0x50, 0x44, 0x46, 0x2d, 0x31]);
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  invoke = vi.fn(async () => null);
  window.__TESSEL__ = { invoke, listen: () => () => {}, emit: () => {} };
  URL.createObjectURL = vi.fn(() => `blob:${Math.random()}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  cleanup();
  delete window.__TESSEL__;
});

function setup(over: Partial<ChatInputProps> = {}) {
  const props: ChatInputProps = {
    onSubmit: vi.fn(),
    onCancel: vi.fn(),
    selectedModel: "claude-sonnet-4-5-20250929",
    onModelChange: vi.fn(),
    directory: null,
    onDirectoryChange: vi.fn(),
    chatHasStarted: false,
    permissionMode: "write",
    onPermissionModeChange: vi.fn(),
    ...over,
  };
  render(<ChatInput {...props} />);
  const field = screen.getByPlaceholderText("Ask something about this document...") as HTMLTextAreaElement;
  return { props, field };
}

function drop(files: File[]) {
  const form = document.querySelector("form")!;
  fireEvent.dragEnter(form, { dataTransfer: { types: ["Files"], files } });
  expect(screen.getByText("Drop Files Here")).toBeTruthy();
  fireEvent.drop(form, { dataTransfer: { types: ["Files"], files } });
}

describe("ChatInput", () => {
  it("sends on Enter with the text untrimmed, never a blank text, and Shift+Enter is a line break", async () => {
    const { props, field } = setup();
    for (const blank of ["", "   ", "\n\t"]) {
      fireEvent.change(field, { target: { value: blank } });
      fireEvent.keyDown(field, { key: "Enter" });
    }
    expect(fireEvent.keyDown(field, { key: "Enter", shiftKey: true })).toBe(true);
    fireEvent.change(field, { target: { value: "  hello \n" } });
    await act(async () => {
      fireEvent.keyDown(field, { key: "Enter" });
    });
    expect(props.onSubmit).toHaveBeenCalledTimes(1);
    expect(props.onSubmit).toHaveBeenCalledWith("  hello \n", undefined);
    expect(field.value).toBe("");
  });

  it("attaches dropped PNG and PDF, refuses a text file by name, and sends Base64 without prefix", async () => {
    const { props, field } = setup();
    drop([
      new File([PNG], "shot.png", { type: "image/png" }),
      new File([PDF], "paper.pdf", { type: "application/pdf" }),
      new File(["hi"], "notes.txt", { type: "text/plain" }),
    ]);
    await waitFor(() => expect(screen.getAllByTestId("attachment-tile")).toHaveLength(2));
    expect(screen.queryByText("Drop Files Here")).toBeNull();
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("builtin:message", expect.objectContaining({ title: "Unsupported File Types" })));
    const box = invoke.mock.calls.find((c) => c[0] === "builtin:message")![1];
    expect(box.message).toBe("The following files are not supported: notes.txt\n\nSupported formats: Images (JPEG, PNG, GIF, WebP) and PDF");

    fireEvent.change(field, { target: { value: "look" } });
    await act(async () => {
      fireEvent.click(screen.getByTitle("Send"));
    });
    await waitFor(() => expect(props.onSubmit).toHaveBeenCalled());
    expect(props.onSubmit).toHaveBeenCalledWith("look", [
      { media_type: "image/png", data: Buffer.from(PNG).toString("base64") },
      { media_type: "application/pdf", data: Buffer.from(PDF).toString("base64") },
    ]);
    expect(screen.queryAllByTestId("attachment-tile")).toHaveLength(0);
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(2);
  });

  it("keeps what is typed while the attachments are read at submit", async () => {
    const { props, field } = setup();
    drop([new File([PNG], "shot.png", { type: "image/png" })]);
    await waitFor(() => expect(screen.getAllByTestId("attachment-tile")).toHaveLength(1));
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const read = FileReader.prototype.readAsDataURL;
    const spy = vi.spyOn(FileReader.prototype, "readAsDataURL").mockImplementation(function (this: FileReader, blob: Blob) {
      void gate.then(() => read.call(this, blob));
    });
    fireEvent.change(field, { target: { value: "first" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.change(field, { target: { value: "first and then" } });
    await act(async () => release());
    await waitFor(() => expect(props.onSubmit).toHaveBeenCalledWith("first", [expect.objectContaining({ media_type: "image/png" })]));
    expect(field.value).toBe(" and then");
    spy.mockRestore();
  });

  it("refuses empty and oversized files before anything is sent", async () => {
    setup();
    const big = new Uint8Array(5 * 1024 * 1024 + 1);
    big.set(PNG);
    drop([new File([], "empty.png", { type: "image/png" }), new File([big], "big.png", { type: "image/png" })]);
    await waitFor(() => expect(invoke).toHaveBeenCalledWith("builtin:message", expect.objectContaining({ title: "Files Not Attached" })));
    expect(screen.queryAllByTestId("attachment-tile")).toHaveLength(0);
  });

  it("removes a pending tile and releases its preview", async () => {
    setup();
    drop([new File([PNG], "a.png", { type: "image/png" })]);
    await waitFor(() => screen.getByTitle("Remove file"));
    fireEvent.click(screen.getByTitle("Remove file"));
    expect(screen.queryAllByTestId("attachment-tile")).toHaveLength(0);
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(1);
  });

  it("swaps send for cancel and disables the pickers while a reply runs", () => {
    const { props, field } = setup({ isLoading: true });
    expect(screen.queryByTitle("Send")).toBeNull();
    fireEvent.click(screen.getByTitle("Cancel"));
    expect(props.onCancel).toHaveBeenCalled();
    expect(field.disabled).toBe(true);
    for (const b of screen.getAllByRole("button", { expanded: false })) expect((b as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["/home/me/project", "project"],
    ["/home/me/project/", "/home/me/project/"],
  ])("folder button for %s shows %s and chooses a new folder", async (dir, label) => {
    invoke.mockResolvedValueOnce("/tmp/other");
    const { props } = setup({ directory: dir });
    const button = screen.getByTitle(dir);
    expect(button.textContent).toBe(label);
    await act(async () => {
      fireEvent.click(button);
    });
    expect(invoke).toHaveBeenCalledWith("builtin:dialog.open", { directory: true, multiple: false, title: "Select Project Directory" });
    expect(props.onDirectoryChange).toHaveBeenCalledWith("/tmp/other");
  });

  it("hides the folder button once the chat has started", () => {
    setup({ chatHasStarted: true });
    expect(screen.queryByTitle("Select directory")).toBeNull();
  });

  it("pickers show the choice, fall back for unknown ids and report a new one", () => {
    const { props } = setup({ selectedModel: "claude-unknown", permissionMode: "nonsense" });
    fireEvent.click(screen.getByText("Sonnet 4.5"));
    fireEvent.click(screen.getByText("Haiku 4.5"));
    expect(props.onModelChange).toHaveBeenCalledWith("claude-haiku-4-5-20251001");
    fireEvent.click(screen.getByText("Write"));
    const items = screen.getAllByRole("menuitem");
    expect(items.map((i) => i.querySelector(".chat-mode")?.textContent)).toEqual(["Plan", "Write", "All Tools"]);
    expect(items[1].querySelector("title")?.textContent).toBe("Selected");
    expect(items[2].querySelector("[title]")?.getAttribute("title")).toContain("dangerously skip permissions");
    fireEvent.click(items[0]);
    expect(props.onPermissionModeChange).toHaveBeenCalledWith("plan");
  });
});
