import type { EditorState, Transaction } from "prosemirror-state";
import type * as Y from "yjs";
import type { DocumentAccessor } from "../DocumentAccessor";
import { buildLineMap } from "../lines/lineMap";
import { AGENT_TRANSACTION_META } from "../meta";

/** What the chat session knows about the document being edited. */
export interface DocumentSessionInfo {
  documentPublicId: string;
  documentTitle: string;
  documentEmojiIcon: string | null;
  userPublicID: string | null;
}

/** The part of an EditorView the operations use. */
export interface EditorViewLike {
  readonly state: EditorState;
  dispatch(tr: Transaction): void;
}

export type OperationTarget =
  | { mode: "view"; view: EditorViewLike; ydoc: Y.Doc }
  | { mode: "headless"; accessor: DocumentAccessor };

export interface OperationContext {
  target: OperationTarget;
  session: DocumentSessionInfo;
  /**
   * Sets the document's emoji where the document lives (the open page, or the
   * service); resolves only once the service accepted it. Absent where the
   * caller cannot change it.
   */
  changeEmoji?: (emoji: string) => Promise<void>;
}

/** Tags and dispatches a transaction in view mode. */
export function dispatchAgent(view: EditorViewLike, tr: Transaction): void {
  tr.setMeta(AGENT_TRANSACTION_META, true);
  view.dispatch(tr);
}

/** Lines the agent can address: the listing's lines in view mode, top-level blocks headless. */
export function lineCountOf(target: OperationTarget): number {
  return target.mode === "view" ? buildLineMap(target.view.state.doc).length : target.accessor.doc.childCount;
}
