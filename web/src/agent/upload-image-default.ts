// upload_image bound to the real stores and service client.
import { localImages, localDocuments } from "../storage/local-stores";
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/document-client";
import { publicImageHost } from "../service/public-images";
import { uploadImage, type UploadImageArgs, type UploadImageResult } from "./upload-image";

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
