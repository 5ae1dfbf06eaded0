// The image store bound to the real browser database and service client.
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/documentClient";
import { publicImageUrl } from "../service/publicImages";
import { localImages } from "../storage/localStores";
import type { ImageStoreDeps } from "./images/imageDrop";

export function defaultImageDeps(isLocalDocument: () => Promise<boolean>, isStandalone: boolean): ImageStoreDeps {
  const client = createDocumentClient(serviceRequest);
  return {
    isStandalone,
    isLocalDocument,
    putLocalImage: (record) => localImages.put(record),
    requestUploadUrl: (id, key, type) => client.requestImageUpload(id, key, type),
    put: (url, blob, type) => fetch(url, { method: "PUT", headers: { "Content-Type": type }, body: blob }),
    publicUrl: (url) => publicImageUrl(url),
  };
}
