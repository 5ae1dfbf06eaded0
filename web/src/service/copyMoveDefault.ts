// Copy and move bound to the real records and stores (used by the document menu).
import type * as Y from "yjs";
import { localImages } from "../storage/localStores";
import { cloudRecords, localRecords, serviceRequest } from ".";
import { createDocumentClient } from "./documentClient";
import { copyToCloud, copyToLocal, moveToCloud, moveToLocal, type CopyMoveDeps, type SourceRecord } from "./copyMove";
import { writeLocalContent } from "./localContent";

function deps(): CopyMoveDeps {
  return {
    cloud: cloudRecords,
    cloudContent: createDocumentClient(serviceRequest),
    local: localRecords,
    getLocalImage: (id) => localImages.get(id),
    writeLocalContent,
  };
}

export const documentTransfer = {
  copyToCloud: (r: SourceRecord, doc: Y.Doc) => copyToCloud(r, doc, deps()),
  moveToCloud: (r: SourceRecord, doc: Y.Doc) => moveToCloud(r, doc, deps()),
  copyToLocal: (r: SourceRecord, doc: Y.Doc) => copyToLocal(r, doc, deps()),
  moveToLocal: (r: SourceRecord, doc: Y.Doc) => moveToLocal(r, doc, deps()),
};
