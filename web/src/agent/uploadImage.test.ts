import { describe, expect, it } from "vitest";
import type { LocalImageRecord } from "../storage/localStores";
import { uploadImage, type UploadImageDeps } from "./uploadImage";

const PNG = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const GIF_BYTES = new Uint8Array([71, 73, 70, 56, 57, 97, 1, 0, 1, 0]);

function deps(opts: { local?: boolean; presignStatus?: number; putStatus?: number; fetchReply?: Response | Error } = {}) {
  const stored: LocalImageRecord[] = [];
  const calls: string[] = [];
  const d: UploadImageDeps = {
    isLocalDocument: async () => opts.local ?? false,
    putLocalImage: async (r) => stored.push(r),
    requestImageUpload: async (id, key, contentType) => {
      calls.push(`presign ${id} ${key} ${contentType}`);
      return { status: opts.presignStatus ?? 200, data: { url: `http://store.test/up/${key}?sig=secret` }, headers: {} };
    },
    fetch: (async (url: string, init?: RequestInit) => {
      calls.push(`${init?.method} ${url} ${JSON.stringify(init?.headers ?? {})}`);
      if (init?.method === "GET") {
        if (opts.fetchReply instanceof Error) throw opts.fetchReply;
        return opts.fetchReply ?? new Response(GIF_BYTES, { status: 200 });
      }
      return new Response(null, { status: opts.putStatus ?? 200, statusText: opts.putStatus ? "Forbidden" : "OK" });
    }) as typeof fetch,
    newId: () => "11111111-2222-4333-8444-555555555555",
    publicImageHost: "images.test",
  };
  return { d, stored, calls };
}

describe("upload_image", () => {
  it.each([
    ["neither", {}, "One of base64, url, or filePath must be provided."],
    ["blank both", { base64: " ", url: "" }, "One of base64, url, or filePath must be provided."],
    ["both", { base64: PNG, url: "http://x.test/a.png" }, "Provide only one of base64, url, or filePath."],
    ["unknown bytes", { base64: "AAAAAAAAAAAAAAAAAAAAAAAA" }, "Could not determine image type. Supported: png, jpeg, webp, gif."],
    ["bad base64 with a type", { base64: "***", fileType: "png" }, "Failed to decode base64 data"],
  ])("%s fails", async (_n, args, error) => {
    expect(await uploadImage("doc", args, deps().d)).toEqual({ success: false, error });
  });

  it("stores a PNG of a local document in the images store and sends nothing", async () => {
    const { d, stored, calls } = deps({ local: true });
    expect(await uploadImage("loc1", { base64: PNG }, d)).toEqual({
      success: true,
      url: "local://loc1/11111111-2222-4333-8444-555555555555",
    });
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ documentID: "loc1", mimeType: "image/png" });
    expect(stored[0].blob.type).toBe("image/png");
    expect(new Uint8Array(await stored[0].blob.arrayBuffer()).slice(0, 4)).toEqual(new Uint8Array([137, 80, 78, 71]));
    expect(calls).toEqual([]);
  });

  it("uploads a fetched image of a cloud document and answers the public https address", async () => {
    const { d, calls } = deps();
    expect(await uploadImage("cld1", { url: "https://pics.test/cat" }, d)).toEqual({
      success: true,
      url: "https://images.test/up/11111111-2222-4333-8444-555555555555",
    });
    expect(calls).toEqual([
      "GET https://pics.test/cat {}",
      "presign cld1 11111111-2222-4333-8444-555555555555 image/gif",
      'PUT http://store.test/up/11111111-2222-4333-8444-555555555555?sig=secret {"Content-Type":"image/gif"}',
    ]);
  });

  it.each([
    [
      "fetch status",
      { fetchReply: new Response("", { status: 404, statusText: "Not Found" }) },
      { url: "https://p.test/x" },
      "Failed to fetch image from URL: 404 Not Found",
    ],
    ["fetch network", { fetchReply: new Error("connection refused") }, { url: "https://p.test/x" }, "Failed to fetch image from URL: connection refused"],
    ["presign refused", { presignStatus: 403 }, { base64: PNG }, "Failed to get presigned upload URL"],
    ["upload refused", { putStatus: 403 }, { base64: PNG }, "Upload failed: 403 Forbidden"],
  ])("%s fails with its text", async (_n, opts, args, error) => {
    expect(await uploadImage("cld1", args, deps(opts).d)).toEqual({ success: false, error });
  });

  it.each(["http://pics.test/cat", "file:///home/me/.ssh/id_rsa", "data:image/png;base64,AAAA", "app://localhost/logo.png", "//pics.test/cat", "not a url"])(
    "fetches nothing from %s",
    async (url) => {
      const { d, calls } = deps();
      expect(await uploadImage("cld1", { url }, d)).toEqual({ success: false, error: "Failed to fetch image from URL: only https addresses can be fetched" });
      expect(calls).toEqual([]);
    },
  );
});
