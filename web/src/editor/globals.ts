// Globals for the developer tools: the current editor view and state, the
// user colour function and the agent's image upload.
import type { EditorState } from "prosemirror-state";
import type { EditorView } from "prosemirror-view";
import { uploadImageForDocument } from "../agent/uploadImageDefault";
import { onOpenEditorViewsChange, getOpenEditorView } from "./viewRegistry";
import { installUserColorStyles, publicIdToColor } from "./userColor";
import { hasWindow } from "../platform/page";

declare global {
  interface Window {
    publicIdToColor: typeof publicIdToColor;
    executeUploadImage: typeof uploadImageForDocument;
    editorView?: EditorView | null;
    editorState?: EditorState | null;
  }
}

let installed = false;
let lastDocumentId: string | null = null;

export function noteCurrentDocument(documentId: string | null): void {
  lastDocumentId = documentId;
  const view = documentId ? getOpenEditorView(documentId) : null;
  window.editorView = view;
  window.editorState = view?.state ?? null;
}

/** Clears the current document when it is `documentId` (another page may have become current meanwhile). */
export function forgetCurrentDocument(documentId: string): void {
  if (lastDocumentId === documentId) noteCurrentDocument(null);
}

export function installEditorGlobals(): void {
  if (installed || !hasWindow()) return;
  installed = true;
  installUserColorStyles();
  window.publicIdToColor = publicIdToColor;
  window.executeUploadImage = uploadImageForDocument;
  Object.defineProperty(window, "editorState", {
    configurable: true,
    get: () => (lastDocumentId ? (getOpenEditorView(lastDocumentId)?.state ?? null) : null),
    set: () => {},
  });
  onOpenEditorViewsChange(() => {
    window.editorView = lastDocumentId ? getOpenEditorView(lastDocumentId) : null;
  });
}
