// The executor's ties to the running interface: the open editors, the chat
// store, the service client, the local document store, the review's turn
// steps and the display frame.
import { getOpenEditor } from "../../editor/viewRegistry";
import { documentRecords } from "../../service";
import { beginTurn, rejectionNote, saveCheckpoint } from "../../review/model";
import { localDocuments } from "../../storage/localStores";
import type { BackgroundExecutorDeps } from "./backgroundExecutor";
import { chatStore } from "./chatStore";
import { nextFrame } from "./nextFrame";
import { documentEmojiHandler, type OpenEditor } from "./openEditors";

/** The editor of a document, if one is open in this window, with the page's own emoji change. */
function openEditorOf(documentPublicId: string): OpenEditor | null {
  const open = getOpenEditor(documentPublicId);
  return open ? { ...open, changeEmoji: documentEmojiHandler(documentPublicId) } : null;
}

export function defaultExecutorServices(): Omit<BackgroundExecutorDeps, "hub" | "registry"> {
  return {
    editors: { get: openEditorOf },
    store: chatStore,
    updateDocument: async (id, body) => (await documentRecords.forDocument(id)).update(id, body),
    isLocalDocument: async (id) => (await localDocuments.get(id)) !== undefined,
    review: { beginTurn, saveCheckpoint: (d, t, y) => saveCheckpoint(d, t, y), rejectionNote },
    nextFrame,
  };
}
