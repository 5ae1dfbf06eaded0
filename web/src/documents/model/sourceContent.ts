// Whether a document's own store holds content, asked without the open shared
// document (which may not have loaded it): the service's current state for a
// cloud document, the content database for a local one.
import * as Y from "yjs";
import { getDocumentFragment } from "../../document/shared/layout";
import type { DocumentClient } from "../../service/documentClient";
import { hasLocalContent } from "../../sync/localContent";
import { fromBase64 } from "../../util/base64";

function updateHasBlocks(update: Uint8Array): boolean {
  const doc = new Y.Doc();
  try {
    if (update.length > 0) Y.applyUpdate(doc, update);
    return getDocumentFragment(doc).length > 0;
  } finally {
    doc.destroy();
  }
}

export async function cloudSourceHasContent(client: Pick<DocumentClient, "getDocumentCurrentContent">, publicID: string): Promise<boolean> {
  const answer = await client.getDocumentCurrentContent(publicID);
  if (answer.status !== 200) throw new Error(`Failed to read the document's content: ${answer.status}`);
  return updateHasBlocks(fromBase64(answer.data?.contentAsBase64 ?? ""));
}

export function sourceHasContent(client: Pick<DocumentClient, "getDocumentCurrentContent">, publicID: string, isLocal: boolean): Promise<boolean> {
  return isLocal ? hasLocalContent(publicID) : cloudSourceHasContent(client, publicID);
}
