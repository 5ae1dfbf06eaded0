import type { Node as PMNode } from "prosemirror-model";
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

export type OperationTarget = { mode: "view"; view: EditorViewLike; ydoc: Y.Doc } | { mode: "headless"; accessor: DocumentAccessor };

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

/** The document as the operation finds it. */
export function docOf(target: OperationTarget): PMNode {
  return target.mode === "view" ? target.view.state.doc : target.accessor.doc;
}

/**
 * Lines the agent can address: the lines of the listing `read_document`
 * returns, in both modes. The agent never sees another numbering.
 */
export function lineCountOf(target: OperationTarget): number {
  return buildLineMap(docOf(target)).length;
}

/** Whether listing line `line` is a line of a code block, whose text is taken raw. */
export function isCodeLine(target: OperationTarget, line: number): boolean {
  return buildLineMap(docOf(target))[line]?.elementType === "code-block-line";
}
