// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { addCommentRecord, docSchema, writeDocToYDoc } from "../../document";
import { documentTransfer } from "../../service/copyMoveDefault";
import type { DocumentRecord } from "../../service/documentRecord";
import { useDocumentTransfer } from "./useDocumentTransfer";

const record = { publicID: "doc1", title: "Plan", emojiIcon: "", permissions: ["document::admin"] } as unknown as DocumentRecord;

function loadedDoc(): Y.Doc {
  const ydoc = new Y.Doc();
  writeDocToYDoc(docSchema.nodeFromJSON({ type: "doc", content: [{ type: "title" }, { type: "paragraph" }] }), ydoc);
  return ydoc;
}

function commentedDoc(): Y.Doc {
  const ydoc = loadedDoc();
  addCommentRecord(ydoc, { id: "0b7c6a8e-8f4e-4a43-9a2e-1f0c2b3d4e5f", rootNode: "note", timestamp: "2026-01-01T00:00:00Z", status: "published" });
  return ydoc;
}

describe("copying a document elsewhere", () => {
  it.each([
    { name: "a commented cloud document warns first", ydoc: commentedDoc(), isLocal: false, warns: true },
    { name: "a cloud document without comments copies at once", ydoc: loadedDoc(), isLocal: false, warns: false },
    { name: "a local document copies to the cloud at once", ydoc: commentedDoc(), isLocal: true, warns: false },
  ])("$name", async ({ ydoc, isLocal, warns }) => {
    const toLocal = vi.spyOn(documentTransfer, "copyToLocal").mockResolvedValue("new1");
    const toCloud = vi.spyOn(documentTransfer, "copyToCloud").mockResolvedValue("new2");
    const { result } = renderHook(() => useDocumentTransfer(record, ydoc, isLocal, true));
    await act(async () => void (await result.current.copy()));
    const copied = () => toLocal.mock.calls.length + toCloud.mock.calls.length;
    if (warns) {
      expect(result.current.question?.title).toBe("Copy to Local");
      expect(result.current.question?.text).toMatch(/will not be copied to the local version/);
      expect(copied()).toBe(0);
      await act(async () => result.current.question!.onConfirm());
    } else {
      expect(result.current.question).toBeNull();
    }
    await vi.waitFor(() => expect(copied()).toBe(1));
    vi.restoreAllMocks();
  });

  it.each([
    ["copy", false],
    ["move", false],
    ["copy", true],
    ["move", true],
  ] as const)("%s while the content is still loading (local: %s) starts nothing", async (action, isLocal) => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    const spies = (["copyToLocal", "copyToCloud", "moveToLocal", "moveToCloud"] as const).map((name) => vi.spyOn(documentTransfer, name));
    const { result } = renderHook(() => useDocumentTransfer(record, new Y.Doc(), isLocal, false));
    await act(async () => void (await result.current[action]()));
    expect(spies.map((s) => s.mock.calls.length)).toEqual([0, 0, 0, 0]);
    expect(alert).toHaveBeenCalledWith(`Failed to ${action} document to ${isLocal ? "cloud" : "local"}. Please try again.`);
    vi.restoreAllMocks();
  });
});
