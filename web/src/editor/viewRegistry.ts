// Open editor views by document id.
//
// The agent's view-mode operations must edit through the open editor (so the
// edit is undoable, highlighted and keeps the user's selection). The chat code
// asks here: `getOpenEditorView(publicID)` gives the view of that document's
// editor while one is mounted, else null (then it works headless). The editor
// registers its view when created and removes it when destroyed;
// `onOpenEditorViewsChange` tells when either happens.
import type { EditorView } from "prosemirror-view";

const views = new Map<string, EditorView>();
const listeners = new Set<() => void>();

export function registerOpenEditorView(documentId: string, view: EditorView): () => void {
  views.set(documentId, view);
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
