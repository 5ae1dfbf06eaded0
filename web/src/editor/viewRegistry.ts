// Open editor views by document id.
//
// The agent's view-mode operations must edit through the open editor (so the
// edit is undoable, highlighted and keeps the user's selection). The chat code
// asks here: `getOpenEditorView(publicID)` gives the view of that document's
// editor while one is mounted, else null (then it works headless). The editor
// registers its view when created and removes it when destroyed;
// `onOpenEditorViewsChange` tells when either happens. The shared document the
// view's binding writes to is registered with it: this is the window's one
// registry of open editors.
import type { EditorView } from "prosemirror-view";
import type * as Y from "yjs";

const views = new Map<string, EditorView>();
const docs = new WeakMap<EditorView, Y.Doc>();
const listeners = new Set<() => void>();

export function registerOpenEditorView(documentId: string, view: EditorView, ydoc?: Y.Doc): () => void {
  views.set(documentId, view);
  if (ydoc) docs.set(view, ydoc);
  listeners.forEach((l) => l());
  return () => {
    if (views.get(documentId) === view) {
      views.delete(documentId);
      listeners.forEach((l) => l());
    }
  };
}

export function getOpenEditorView(documentId: string): EditorView | null {
  const view = views.get(documentId);
  return view && !(view as unknown as { isDestroyed?: boolean }).isDestroyed ? view : null;
}

export function onOpenEditorViewsChange(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The open editor of a document with the shared document it writes to, else null. */
export function getOpenEditor(documentId: string): { view: EditorView; ydoc: Y.Doc } | null {
  const view = getOpenEditorView(documentId);
  const ydoc = view ? docs.get(view) : undefined;
  return view && ydoc ? { view, ydoc } : null;
}
