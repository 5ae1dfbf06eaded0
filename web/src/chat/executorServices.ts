// The executor's ties to the running interface: the open editors, the chat
// store, the service client and the local document store. Importing this
// module also registers upload_image with the other document operations.
import "../agent/upload-image-default";
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/document-client";
import { localDocuments } from "../storage/local-stores";
import type { BackgroundExecutorDeps } from "./backgroundExecutor";
import { chatStore } from "./chatStore";
import { openEditors } from "./openEditors";

export function defaultExecutorServices(): Omit<BackgroundExecutorDeps, "hub" | "registry"> {
  const client = createDocumentClient(serviceRequest);
  return {
    editors: openEditors,
    store: chatStore,
    updateDocument: (id, body) => client.updateDocument(id, body),
    isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
  };
}
