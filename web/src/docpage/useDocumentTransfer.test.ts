// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { addCommentRecord } from "../document";
import { documentTransfer } from "../service/copy-move-default";
import type { DocumentRecord } from "../service/document-record";
import { useDocumentTransfer } from "./useDocumentTransfer";

const record = { publicID: "doc1", title: "Plan", emojiIcon: "", permissions: ["document::admin"] } as unknown as DocumentRecord;

function commentedDoc(): Y.Doc {
  const ydoc = new Y.Doc();
  addCommentRecord(ydoc, { id: "0b7c6a8e-8f4e-4a43-9a2e-1f0c2b3d4e5f", rootNode: "note", timestamp: "2026-01-01T00:00:00Z", status: "published" });
  return ydoc;
}

describe("copying a document elsewhere", () => {
  it.each([
    { name: "a commented cloud document warns first", ydoc: commentedDoc(), isLocal: false, warns: true },
    { name: "a cloud document without comments copies at once", ydoc: new Y.Doc(), isLocal: false, warns: false },
    { name: "a local document copies to the cloud at once", ydoc: commentedDoc(), isLocal: true, warns: false },
  ])("$name", async ({ ydoc, isLocal, warns }) => {
    const toLocal = vi.spyOn(documentTransfer, "copyToLocal").mockResolvedValue("new1");
    const toCloud = vi.spyOn(documentTransfer, "copyToCloud").mockResolvedValue("new2");
    const { result } = renderHook(() => useDocumentTransfer(record, ydoc, isLocal));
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
});
