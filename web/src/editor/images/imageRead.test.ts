// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { doc, makeEditor, p, title, type TestEditor } from "../testing/harness";
import { insertDroppedImages, type ImageStoreDeps } from "./imageDrop";

let ed: TestEditor | null = null;
afterEach(() => {
  ed?.destroy();
  ed = null;
});

function deps(log: { alerts: string[]; toasts: string[] }): ImageStoreDeps {
  return {
    isStandalone: false,
    isLocalDocument: async () => true,
    putLocalImage: async () => undefined,
    requestUploadUrl: async () => ({ status: 500, data: null }),
    put: async () => ({ ok: false }),
    publicUrl: (u) => u,
    notify: (m) => log.toasts.push(m),
    alert: (m) => log.alerts.push(m),
  };
}

describe("a dropped file that cannot be used", () => {
  it.each([
    ["unreadable bytes: the alert", "unreadable", { alerts: ["Error reading file."], toasts: [] }],
    ["readable but not a picture: the notice", "garbage", { alerts: [], toasts: ["Error loading image. Please try a different file."] }],
  ])("%s", async (_n, kind, expected) => {
    ed = makeEditor(doc(title("T"), p("x")));
    const file = new File(["not a png"], "photo.png", { type: "image/png" });
    const read =
      kind === "unreadable" ? () => Promise.reject(new DOMException("gone", "NotReadableError")) : async () => new TextEncoder().encode("not a png").buffer;
    Object.defineProperty(file, "arrayBuffer", { value: read });
    const log = { alerts: [] as string[], toasts: [] as string[] };
    const before = ed.view.state.doc;
    await insertDroppedImages(ed.view, [file], 3, deps(log));
    expect(log).toEqual(expected);
    expect(ed.view.state.doc.eq(before)).toBe(true);
  });
});
