// The document record the document endpoints answer with, and its local form.
import type { LocalDocumentRecord } from "../storage/local-stores";

export type Permission = "document::admin" | "document::edit" | "document::view";

export interface DocumentRecord {
  publicID: string;
  title: string;
  emojiIcon: string;
  createdAt: string;
  updatedAt: string;
  updatedEditedAt: string;
  version: number;
  creatorId: string;
  isDeleted: boolean;
  viewAccess: string;
  editAccess: string;
  permissions: Permission[];
}

export const LOCAL_CREATOR_ID = "local-user";

export function localToDocumentRecord(r: LocalDocumentRecord): DocumentRecord {
  return {
    publicID: r.publicID,
    title: r.title,
    emojiIcon: r.emojiIcon ?? "",
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
    updatedEditedAt: r.editedAt,
    version: 1,
    creatorId: LOCAL_CREATOR_ID,
    isDeleted: false,
    viewAccess: "creator",
    editAccess: "creator",
    permissions: ["document::admin", "document::edit", "document::view"],
  };
}
