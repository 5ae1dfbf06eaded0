import { useRef, useState } from "react";
import type * as Y from "yjs";
import { getCommentThreads } from "../../document/shared/layout";
import { documentRecords, serviceRequest } from "../../service";
import { documentTransfer } from "../../service/copyMoveDefault";
import { createDocumentClient } from "../../service/documentClient";
import type { DocumentRecord } from "../../service/documentRecord";
import { useDesktopTabs } from "../../tabs/view/DesktopTabsContext";
import { COMMENTS_COPY, COMMENTS_MOVE, isShared, NOT_OWNER_MOVE, SHARED_MOVE } from "../model/transferQuestions";
import { EmptyCopyError, moveDocument, MoveIncompleteError, refuseEmptyCopy } from "../model/moveDocument";
import { sourceHasContent } from "../model/sourceContent";

type Question = { title: string; text: string; confirmLabel: string; onConfirm(): void } | null;

/**
 * Copy and move of the open document, with the questions asked before a move to
 * local. `ready`: the document's content has loaded; until then nothing starts,
 * since a copy made from a shared document still loading would be empty.
 */
export function useDocumentTransfer(record: DocumentRecord | null, ydoc: Y.Doc | null, isLocal: boolean, ready: boolean) {
  const tabs = useDesktopTabs();
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const [question, setQuestion] = useState<Question>(null);
  const target = isLocal ? "cloud" : "local";

  const run = async (what: () => Promise<void>, failure: string) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await what();
    } catch (error) {
      console.error("[DocumentHeaderProfile] transfer failed", error);
      if (error instanceof MoveIncompleteError && error.newId) {
        window.alert(error.message);
        tabs.openDocumentTab({ publicID: error.newId });
      } else if (error instanceof EmptyCopyError) window.alert(error.message);
      else window.alert(failure);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const client = () => createDocumentClient(serviceRequest);
  const hasContent = () => sourceHasContent(client(), record!.publicID, isLocal);
  const source = () => ({ publicID: record!.publicID, title: record!.title, emojiIcon: record!.emojiIcon });
  const copyFn = (doc: Y.Doc) => (isLocal ? documentTransfer.copyToCloud(source(), doc) : documentTransfer.copyToLocal(source(), doc));

  const ask = (q: typeof SHARED_MOVE, then: () => void) => setQuestion({ ...q, onConfirm: () => (setQuestion(null), then()) });

  const doCopy = () =>
    run(async () => {
      if (!record || !ydoc || !ready) throw new Error("Document not loaded");
      await refuseEmptyCopy(ydoc, hasContent);
      const newId = await copyFn(ydoc);
      tabs.openDocumentTab({ publicID: newId, title: record.title, emojiIcon: record.emojiIcon });
    }, `Failed to copy document to ${target}. Please try again.`);

  const copy = () => {
    if (!ready) return void window.alert(`Failed to copy document to ${target}. Please try again.`);
    if (!isLocal && ydoc && getCommentThreads(ydoc).size > 0) return ask(COMMENTS_COPY, () => void doCopy());
    return doCopy();
  };

  const doMove = () =>
    run(async () => {
      if (!record || !ydoc || !ready) throw new Error("Document not loaded");
      const newId = await moveDocument(record.publicID, ydoc, {
        copy: copyFn,
        deleteDocument: async (id) => (await documentRecords.forDocument(id)).delete(id),
        sourceHasContent: hasContent,
      });
      tabs.replaceDocumentTab(record.publicID, { publicID: newId, title: record.title, emojiIcon: record.emojiIcon });
    }, `Failed to move document to ${target}. Please try again.`);

  const move = () => {
    if (!record || !ydoc || !ready) return void window.alert(`Failed to move document to ${target}. Please try again.`);
    if (isLocal) return void doMove();
    const hasComments = getCommentThreads(ydoc).size > 0;
    const afterShared = () => (hasComments ? ask(COMMENTS_MOVE, doMove) : void doMove());
    if (!record.permissions.includes("document::admin")) return ask(NOT_OWNER_MOVE, () => void copy());
    if (isShared(record)) return ask(SHARED_MOVE, afterShared);
    afterShared();
  };

  return { copy, move, busy, question, dismiss: () => setQuestion(null) };
}
