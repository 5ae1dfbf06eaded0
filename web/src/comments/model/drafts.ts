// Comment text being written but not yet saved, kept per open document so that
// collapsing a thread (a press elsewhere, another thread opened) does not throw
// it away: an edit of a comment stays an edit, a reply stays in its box, until
// the user saves or cancels. Which comments this window is editing lives here
// too, so the stored "editing" status can be ended when the editor closes.
import type { Node as PMNode } from "prosemirror-model";

export const editDraftKey = (commentId: string) => `edit:${commentId}`;
export const replyDraftKey = (rootId: string) => `reply:${rootId}`;

interface CommentDrafts {
  subscribe(listener: () => void): () => void;
  /** Changes whenever anything here does (for useSyncExternalStore). */
  version(): number;
  body(key: string): PMNode | undefined;
  /** Keeps `body` for `key`; null, or a body without text, forgets it. */
  setBody(key: string, body: PMNode | null): void;
  beginEdit(commentId: string): void;
  endEdit(commentId: string): void;
  editing(): ReadonlySet<string>;
  /** The comment among `ids` being edited here, or null. */
  editingAmong(ids: readonly string[]): string | null;
  /** Whether a thread (its root id and its records' ids) holds unsaved text or an open edit. */
  hasDraft(rootId: string, ids: readonly string[]): boolean;
}

export function createCommentDrafts(): CommentDrafts {
  const bodies = new Map<string, PMNode>();
  const editing = new Set<string>();
  const listeners = new Set<() => void>();
  let version = 0;
  const changed = () => {
    version++;
    listeners.forEach((l) => l());
  };
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    version: () => version,
    body: (key) => bodies.get(key),
    setBody(key, body) {
      const had = bodies.has(key);
      if (body && body.textContent.trim() !== "") bodies.set(key, body);
      else if (had) bodies.delete(key);
      else return;
      // Typing changes only the text kept, not what the views show about it.
      if (had !== bodies.has(key)) changed();
    },
    beginEdit(commentId) {
      if (editing.has(commentId)) return;
      editing.add(commentId);
      changed();
    },
    endEdit(commentId) {
      const had = editing.delete(commentId) || bodies.delete(editDraftKey(commentId));
      bodies.delete(editDraftKey(commentId));
      if (had) changed();
    },
    editing: () => editing,
    editingAmong: (ids) => ids.find((id) => editing.has(id)) ?? null,
    hasDraft: (rootId, ids) => bodies.has(replyDraftKey(rootId)) || ids.some((id) => editing.has(id) || bodies.has(editDraftKey(id))),
  };
}
