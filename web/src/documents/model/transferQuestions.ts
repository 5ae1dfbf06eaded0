// The questions asked before a copy or move between spaces loses something: the
// comments, or the document for the people it is shared with.
import type { DocumentRecord } from "../../service/documentRecord";

function commentsWarning(action: "Copy" | "Move", to: "Cloud" | "Local") {
  const verb = action === "Copy" ? "copied" : "moved";
  return {
    title: `${action} to ${to}`,
    text: `Comments on this document will not be ${verb} to the ${to.toLowerCase()} version. Only the document content, title, and emoji will be transferred.`,
    confirmLabel: `${action} Anyway`,
  };
}

export const SHARED_MOVE = {
  title: "Move to Local",
  text: "This document is shared with others. Moving it to the local space removes it from the cloud for everyone who has access to it.",
  confirmLabel: "Move Anyway",
};
export const NOT_OWNER_MOVE = {
  title: "Move to Local",
  text: "You are not the owner of this document, so it stays in the cloud for the people who share it. A local copy will be made instead.",
  confirmLabel: "Make Local Copy",
};
export const COMMENTS_MOVE = commentsWarning("Move", "Local");
// Copying drops the comments too: the user is told before, as for a move.
export const COMMENTS_COPY = commentsWarning("Copy", "Local");

export function isShared(record: DocumentRecord): boolean {
  return [record.viewAccess, record.editAccess].some((a) => a === "anyone_with_link");
}
