// Copy and move bound to the real service client and stores (used by the document menu).
import type * as Y from "yjs";
import { localImages } from "../storage/local-stores";
import { localEmulation, serviceRequest } from ".";
import { createDocumentClient } from "./document-client";
import { copyToCloud, copyToLocal, moveToCloud, moveToLocal, type CopyMoveDeps, type SourceRecord } from "./copy-move";

export { TransferError, type MoveResult, type SourceRecord } from "./copy-move";
import { writeLocalContent } from "./local-content";
import { FORCE_SERVER_HEADER } from "./service-request";
import { publicImageHost } from "./public-images";

function deps(): CopyMoveDeps {
  return {
    cloud: createDocumentClient(serviceRequest, { headers: { [FORCE_SERVER_HEADER]: "true" } }),
    regular: createDocumentClient(serviceRequest),
    local: localEmulation,
    getLocalImage: (id) => localImages.get(id),
    writeLocalContent,
    fetch: (input, init) => globalThis.fetch(input, init),
    publicImageHost: publicImageHost(),
  };
}

export const documentTransfer = {
  copyToCloud: (r: SourceRecord, doc: Y.Doc) => copyToCloud(r, doc, deps()),
  moveToCloud: (r: SourceRecord, doc: Y.Doc) => moveToCloud(r, doc, deps()),
  copyToLocal: (r: SourceRecord, doc: Y.Doc) => copyToLocal(r, doc, deps()),
  moveToLocal: (r: SourceRecord, doc: Y.Doc) => moveToLocal(r, doc, deps()),
};
