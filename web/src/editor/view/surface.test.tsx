// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { writeDocToYDoc } from "../../document";
import { saveEmoji } from "../documentEmoji";
import { EditorSurface } from "./EditorSurface";
import { storeImage, STANDALONE_UPLOAD_ERROR, UPLOAD_FAILED, type ImageStoreDeps } from "../images/imageDrop";
import { collapsedStorageKey, hiddenRanges, loadCollapsed } from "../plugins/headingCollapse";
import { doc, h, p, patchLayout, title } from "../testing/harness";

afterEach(cleanup);

describe("editor surface", () => {
  it("waits for an empty cloud document's content and opens when it arrives", async () => {
    patchLayout();
    const ydoc = new Y.Doc();
    render(<EditorSurface documentId="c1" ydoc={ydoc} canEdit mayPopulate={false} />);
    expect(screen.getByText("Waiting for the document's content…")).toBeTruthy();
    const remote = new Y.Doc();
    writeDocToYDoc(doc(title("Arrived"), p("body")), remote);
    await act(async () => Y.applyUpdate(ydoc, Y.encodeStateAsUpdate(remote)));
    expect(screen.queryByText("Waiting for the document's content…")).toBeNull();
    expect(document.querySelector(".tessel-editor h1")?.textContent).toBe("Arrived");
  });
});

describe("document emoji", () => {
  it.each([
    ["a failed request", () => Promise.reject(new Error("offline")), ["😀", "🙂"]],
    ["a non-success status", () => Promise.resolve({ status: 403 }), ["😀", "🙂"]],
    ["success", () => Promise.resolve({ status: 200 }), ["😀"]],
  ])("after %s shows %j", async (_n, send, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    await saveEmoji("😀", "🙂", send as never, (e) => seen.push(e));
    expect(seen).toEqual(shown);
  });
});

describe("images", () => {
  const deps = (over: Partial<ImageStoreDeps>): ImageStoreDeps => ({
    isStandalone: false,
    isLocalDocument: async () => false,
    putLocalImage: async () => undefined,
    requestUploadUrl: async () => ({ status: 200, data: { url: "https://store.example/up/k?sig=1" } }),
    put: async () => ({ ok: true }),
    publicUrl: (u) => u.replace(/\?.*$/, ""),
    ...over,
  });
  const blob = new Blob(["x"], { type: "image/png" });
  URL.createObjectURL ??= () => "blob:test";

  it.each([
    ["local document", { isLocalDocument: async () => true }, "local://d1/img"],
    ["cloud document", {}, "https://store.example/up/k"],
  ])("a %s stores where the document lives", async (_n, over, expected) => {
    expect(await storeImage("d1", "img", blob, "image/png", deps(over as Partial<ImageStoreDeps>))).toBe(expected);
  });

  it.each([
    ["the standalone page", { isStandalone: true }, STANDALONE_UPLOAD_ERROR],
    ["a refused upload address", { requestUploadUrl: async () => ({ status: 500, data: null }) }, UPLOAD_FAILED],
    ["a failed upload", { put: async () => ({ ok: false }) }, UPLOAD_FAILED],
    ["a network failure", { put: async () => Promise.reject(new Error("net")) }, UPLOAD_FAILED],
  ])("fails for %s", async (_n, over, message) => {
    await expect(storeImage("d1", "img", blob, "image/png", deps(over as Partial<ImageStoreDeps>))).rejects.toThrow(message);
  });
});

describe("folding headings", () => {
  it("hides everything under an H1 up to the next H1, including lower sections", () => {
    const d = doc(title("T"), h(1, "A", "a"), p("1"), h(2, "B", "b"), p("2"), h(3, "C", "c"), h(1, "D", "d"), p("3"));
    const hidden = hiddenRanges(d, new Set(["a"]));
    const texts = hidden.map((r) => d.nodeAt(r.from)!.textContent);
    expect(texts).toEqual(["1", "B", "2", "C"]);
  });

  it("keeps the folded set per document in local storage and survives a bad value", () => {
    const store = new Map<string, string>();
    const storage = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => void store.set(k, v),
      removeItem: (k: string) => void store.delete(k),
    } as Storage;
    store.set(collapsedStorageKey("d1"), JSON.stringify(["a", 3]));
    expect([...loadCollapsed("d1", storage)]).toEqual(["a"]);
    vi.spyOn(console, "error").mockImplementation(() => {});
    store.set(collapsedStorageKey("d1"), "{not json");
    expect(loadCollapsed("d1", storage).size).toBe(0);
  });
});
