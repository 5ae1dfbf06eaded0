// upload_image bound to the real stores and service client.
import { localImages, localDocuments } from "../storage/localStores";
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/documentClient";
import { publicImageHost } from "../service/publicImages";
import { registerDocumentOperation } from "./operations";
import { uploadImage, type UploadImageArgs, type UploadImageResult } from "./uploadImage";

const client = createDocumentClient(serviceRequest);

export function uploadImageForDocument(documentId: string, args: UploadImageArgs): Promise<UploadImageResult> {
  return uploadImage(documentId, args, {
    isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
    putLocalImage: (r) => localImages.put(r),
    requestImageUpload: (id, key, contentType) => client.requestImageUpload(id, key, contentType),
    fetch: (input, init) => globalThis.fetch(input, init),
    publicImageHost: publicImageHost(),
  });
}

// Same in view and headless mode: the image goes to the session's document and the
// agent places it with insert_line.
registerDocumentOperation("upload_image", (ctx, input) =>
  uploadImageForDocument(ctx.session.documentPublicId, {
    base64: typeof input.base64 === "string" ? input.base64 : undefined,
    url: typeof input.url === "string" ? input.url : undefined,
    fileType: typeof input.fileType === "string" ? input.fileType : undefined,
  }),
);
