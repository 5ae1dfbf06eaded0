// The agent's image upload: stores the image where the document lives and answers
// with the address to use in the document. It never edits the document itself.
import { randomUuid } from "../document/ids";
import type { LocalImageRecord } from "../storage/localStores";
import { base64ToBytes, bytesToBase64, detectImageTypeFromBase64 } from "../service/imageBytes";
import { publicImageUrl } from "../service/publicImages";
import type { ServiceAnswer } from "../service/serviceRequest";

export interface UploadImageArgs {
  base64?: string;
  url?: string;
  fileType?: string;
}

export type UploadImageResult = { success: true; url: string } | { success: false; error: string };

export interface UploadImageDeps {
  isLocalDocument(documentId: string): Promise<boolean>;
  putLocalImage(record: LocalImageRecord): Promise<unknown>;
  requestImageUpload(documentId: string, key: string, contentType: string): Promise<ServiceAnswer<{ url?: string }>>;
  fetch: typeof fetch;
  newId?: () => string;
  publicImageHost?: string;
}

class UploadError extends Error {}

const blank = (v: unknown) => typeof v !== "string" || v.trim() === "";

/**
 * Only https addresses are fetched. The fetch runs in the page, so another
 * scheme could read the user's files (file:) or reach the app itself, and the
 * agent may be acting on a document someone else wrote.
 */
function isHttps(url: string): boolean {
  try {
    return new URL(url).protocol === "https:";
  } catch {
    return false;
  }
}

async function fetchAsBase64(url: string, doFetch: typeof fetch): Promise<string> {
  if (!isHttps(url)) throw new UploadError("Failed to fetch image from URL: only https addresses can be fetched");
  let res: Response;
  try {
    res = await doFetch(url, { method: "GET" });
  } catch (err) {
    throw new UploadError(`Failed to fetch image from URL: ${(err as Error)?.message || "unknown error"}`);
  }
  if (!res.ok) throw new UploadError(`Failed to fetch image from URL: ${res.status} ${res.statusText}`);
  return bytesToBase64(new Uint8Array(await res.arrayBuffer()));
}

export async function uploadImage(documentId: string, args: UploadImageArgs, deps: UploadImageDeps): Promise<UploadImageResult> {
  try {
    const hasBase64 = !blank(args.base64);
    const hasUrl = !blank(args.url);
    if (!hasBase64 && !hasUrl) throw new UploadError("One of base64, url, or filePath must be provided.");
    if (hasBase64 && hasUrl) throw new UploadError("Provide only one of base64, url, or filePath.");

    const base64 = hasUrl ? await fetchAsBase64(args.url!.trim(), deps.fetch) : args.base64!.trim();
    const type = blank(args.fileType) ? detectImageTypeFromBase64(base64) : args.fileType!.trim().replace(/^image\//i, "");
    if (!type) throw new UploadError("Could not determine image type. Supported: png, jpeg, webp, gif.");
    const mimeType = `image/${type}`;
    const imageId = (deps.newId ?? randomUuid)();

    let bytes: Uint8Array;
    try {
      bytes = base64ToBytes(base64);
    } catch {
      throw new UploadError("Failed to decode base64 data");
    }

    if (await deps.isLocalDocument(documentId)) {
      await deps.putLocalImage({
        id: imageId,
        documentID: documentId,
        blob: new Blob([bytes as BlobPart], { type: mimeType }),
        mimeType,
        createdAt: new Date().toISOString(),
      });
      return { success: true, url: `local://${documentId}/${imageId}` };
    }

    const presigned = await deps.requestImageUpload(documentId, imageId, mimeType);
    if (presigned.status !== 200 || !presigned.data?.url) throw new UploadError("Failed to get presigned upload URL");
    const put = await deps.fetch(presigned.data.url, {
      method: "PUT",
      headers: { "Content-Type": mimeType },
      body: bytes as BodyInit,
    });
    if (!put.ok) throw new UploadError(`Upload failed: ${put.status} ${put.statusText}`);
    return { success: true, url: publicImageUrl(presigned.data.url, deps.publicImageHost) };
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : String(err) };
  }
}
