import type { Node as PMNode } from "prosemirror-model";
import { prosemirrorToYXmlFragment, yXmlFragmentToProseMirrorRootNode } from "y-prosemirror";
import * as Y from "yjs";
import { docSchema } from "../schema";

// Names inside a document's shared document. They are part of the sync format
// shared with the cloud service and other windows: never rename them.
const PROSEMIRROR_FRAGMENT = "prosemirror";
const COMMENT_THREADS_MAP = "comment-threads";
const METADATA_MAP = "metadata";

export const COMMENT_KEYS = {
  id: "comment-id",
  parentId: "comment-parent-id",
  timestamp: "comment-timestamp",
  status: "comment-status",
  authorPublicId: "comment-author-public-id",
  content: "comment-content",
} as const;

export const METADATA_KEYS = { version: "version", publicId: "public-id" } as const;

/** Statuses a comment record may be created with. */
export const COMMENT_CREATION_STATUSES = ["pending_submission", "published", "resolved"] as const;
/** Every status a stored record may carry; "editing" is only ever set on an existing record. */
export const COMMENT_STATUSES = [...COMMENT_CREATION_STATUSES, "editing"] as const;
export type CommentStatus = (typeof COMMENT_STATUSES)[number];

/** One comment record: a shared map with the COMMENT_KEYS. */
export type CommentRecord = Y.Map<unknown>;
/** A thread: the root record first, replies in creation order. */
export type CommentThread = Y.Array<CommentRecord>;

export function getDocumentFragment(ydoc: Y.Doc): Y.XmlFragment {
  return ydoc.getXmlFragment(PROSEMIRROR_FRAGMENT);
}

export function getCommentThreads(ydoc: Y.Doc): Y.Map<CommentThread> {
  return ydoc.getMap<CommentThread>(COMMENT_THREADS_MAP);
}

export function getMetadata(ydoc: Y.Doc): Y.Map<unknown> {
  return ydoc.getMap<unknown>(METADATA_MAP);
}

/** The document tree held by a shared document (the top node itself is not stored). */
export function readDocFromYDoc(ydoc: Y.Doc): PMNode {
  return yXmlFragmentToProseMirrorRootNode(getDocumentFragment(ydoc), docSchema);
}

/** Fills an empty shared document's fragment with a tree, e.g. for a new document. */
export function writeDocToYDoc(doc: PMNode, ydoc: Y.Doc): void {
  prosemirrorToYXmlFragment(doc, getDocumentFragment(ydoc));
}
