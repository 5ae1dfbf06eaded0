// The executor's ties to the running interface: the open editors, the chat
// store, the service client and the local document store.
import { ySyncPluginKey } from "y-prosemirror";
import type * as Y from "yjs";
import { getOpenEditorView } from "../editor/viewRegistry";
import { serviceRequest } from "../service";
import { createDocumentClient } from "../service/document-client";
import { localDocuments } from "../storage/local-stores";
import type { BackgroundExecutorDeps } from "./backgroundExecutor";
import { chatStore } from "./chatStore";
import { documentEmojiHandler, openEditors, type OpenEditor } from "./openEditors";

/**
 * The editor of a document, if one is open in this window: registered here, or
 * the document page's editor view, whose shared document is the one its
 * binding writes to.
 */
export function openEditorOf(documentPublicId: string): OpenEditor | null {
  const registered = openEditors.get(documentPublicId);
  if (registered) return registered;
  const view = getOpenEditorView(documentPublicId);
  if (!view) return null;
  const ydoc = (ySyncPluginKey.getState(view.state) as { doc?: Y.Doc } | undefined)?.doc;
  return ydoc ? { view, ydoc, changeEmoji: documentEmojiHandler(documentPublicId) } : null;
}

export function defaultExecutorServices(): Omit<BackgroundExecutorDeps, "hub" | "registry"> {
  const client = createDocumentClient(serviceRequest);
  return {
    editors: { get: openEditorOf },
    store: chatStore,
    updateDocument: (id, body) => client.updateDocument(id, body),
    isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
  };
}
