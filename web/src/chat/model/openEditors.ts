// The editors open in this window, as the chat's tool runner sees them. The
// window's real registry is the editor's (editor/viewRegistry); this class is
// its in-memory form for tests and the shape the runner asks through.
import type * as Y from "yjs";
import type { EditorViewLike } from "../../agent";

export interface OpenEditor {
  view: EditorViewLike;
  ydoc: Y.Doc;
  /** The page's own emoji change (header and service); resolves once the service accepted it. */
  changeEmoji?: (emoji: string) => Promise<void>;
}

export class OpenEditors {
  private readonly byDocument = new Map<string, OpenEditor[]>();

  /** Returns the function that removes this registration. */
  register(documentPublicId: string, editor: OpenEditor): () => void {
    let list = this.byDocument.get(documentPublicId);
    if (!list) this.byDocument.set(documentPublicId, (list = []));
    list.push(editor);
    return () => {
      const current = this.byDocument.get(documentPublicId);
      if (!current) return;
      const at = current.indexOf(editor);
      if (at >= 0) current.splice(at, 1);
      if (current.length === 0) this.byDocument.delete(documentPublicId);
    };
  }

  /** The editor registered last for the document, or null. */
  get(documentPublicId: string): OpenEditor | null {
    return this.byDocument.get(documentPublicId)?.at(-1) ?? null;
  }
}

// The open document page's own emoji change (header at once, then the service),
// so an agent working on the page's document from a thread not on screen sets
// the emoji the way the page does.
const emojiHandlers = new Map<string, (emoji: string) => Promise<void>>();

export function registerDocumentEmojiHandler(documentPublicId: string, handler: (emoji: string) => Promise<void>): () => void {
  emojiHandlers.set(documentPublicId, handler);
  return () => {
    if (emojiHandlers.get(documentPublicId) === handler) emojiHandlers.delete(documentPublicId);
  };
}

export function documentEmojiHandler(documentPublicId: string): ((emoji: string) => Promise<void>) | undefined {
  return emojiHandlers.get(documentPublicId);
}
