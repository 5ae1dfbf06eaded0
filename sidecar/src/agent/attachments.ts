import { invalidParams } from "../rpc/errors";

export type ContentBlock =
  | { type: "text"; text: string }
  | { type: "image"; source: { type: "base64"; media_type: string; data: string } }
  | { type: "document"; source: { type: "base64"; media_type: "application/pdf"; data: string } };

// The Messages API accepts only these image types; anything else would fail the whole turn later.
const IMAGE_TYPES = new Set(["image/jpeg", "image/png", "image/gif", "image/webp"]);
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

export function attachmentBlocks(list: unknown[] | null): ContentBlock[] {
  return (list ?? []).map((item, i) => {
    const a = (item ?? {}) as { media_type?: unknown; data?: unknown };
    if (typeof a.media_type !== "string" || typeof a.data !== "string") {
      throw invalidParams(`Attachment ${i + 1} needs a "media_type" and base64 "data"`);
    }
    if (a.data.length === 0 || a.data.length % 4 !== 0 || !BASE64.test(a.data)) {
      throw invalidParams(`Attachment ${i + 1} (${a.media_type}) is not valid base64 data`);
    }
    const mediaType = a.media_type.toLowerCase();
    if (IMAGE_TYPES.has(mediaType)) return { type: "image", source: { type: "base64", media_type: mediaType, data: a.data } };
    if (mediaType === "application/pdf") return { type: "document", source: { type: "base64", media_type: "application/pdf", data: a.data } };
    throw invalidParams(`Attachment ${i + 1} has an unsupported type (${a.media_type}). Attach images (JPEG, PNG, GIF, WebP) or PDF files.`);
  });
}
