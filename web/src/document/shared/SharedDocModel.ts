import type { Node as PMNode } from "prosemirror-model";
import * as Y from "yjs";
import { isUuid } from "../ids";
import { readCommentBody, toCommentBody, writeCommentBody } from "./commentBody";
import {
  COMMENT_CREATION_STATUSES,
  COMMENT_KEYS as K,
  COMMENT_STATUSES,
  type CommentRecord,
  type CommentStatus,
  type CommentThread,
  getCommentThreads,
  getDocumentFragment,
  getMetadata,
  METADATA_KEYS,
} from "./layout";

export interface ParsedComment {
  id: string;
  rootNode: PMNode;
  parentId: string | null;
  timestamp: string;
  status: CommentStatus;
  authorPublicID: string | null;
}

interface NewComment {
  id: string;
  /** A `commentRoot` tree, or plain text (one paragraph; blank gives an empty body). */
  rootNode: PMNode | string;
  parentId?: string | null;
  timestamp: string;
  status: string;
  authorPublicID?: string | null;
}

export interface CommentChanges {
  parentId?: string | null;
  timestamp?: string;
  status?: string;
  authorPublicID?: string | null;
  rootNode?: PMNode | string;
}

function checkId(id: string): void {
  if (!isUuid(id)) throw new Error(`Invalid comment id: ${id}`);
}

function checkStatus(status: unknown, allowed: readonly string[]): void {
  if (typeof status !== "string" || !allowed.includes(status)) throw new Error(`Invalid comment status: ${status}`);
}

export function parseCommentRecord(record: CommentRecord): ParsedComment {
  const id = record.get(K.id);
  if (id == null) throw new Error("Comment ID not found");
  const timestamp = record.get(K.timestamp);
  if (timestamp == null) throw new Error("Comment timestamp not found");
  const status = record.get(K.status);
  if (status == null) throw new Error("Comment status not found");
  checkStatus(status, COMMENT_STATUSES);
  const content = record.get(K.content);
  return {
    id: String(id),
    rootNode: readCommentBody(content instanceof Y.XmlFragment ? content : new Y.XmlFragment()),
    parentId: (record.get(K.parentId) as string | undefined) ?? null,
    timestamp: String(timestamp),
    status: status as CommentStatus,
    authorPublicID: (record.get(K.authorPublicId) as string | undefined) ?? null,
  };
}

/**
 * Reads and writes the comment threads of one shared document. Throws an
 * Error carrying the user-facing text on bad input; the shared document is
 * untouched when a check fails.
 */
export class SharedDocModel {
  private readonly threads: Y.Map<CommentThread>;

  constructor(private readonly ydoc: Y.Doc) {
    const meta = getMetadata(ydoc);
    const raw = meta.get(METADATA_KEYS.version);
    const version = raw == null || raw === "" ? 0 : Number(raw);
    if (!(version <= 1)) throw new Error(`Invalid ydoc version: ${raw}`);
    if (version === 1 && !meta.get(METADATA_KEYS.publicId)) throw new Error("Public ID was not set.");
    this.threads = getCommentThreads(ydoc);
  }

  getYDoc(): Y.Doc {
    return this.ydoc;
  }

  getCommentThreadsMap(): Y.Map<CommentThread> {
    return this.threads;
  }

  getDocumentFragment(): Y.XmlFragment {
    return getDocumentFragment(this.ydoc);
  }

  getCommentThread(id: string): ParsedComment | null {
    checkId(id);
    const found = this.findRecord(id);
    return found ? parseCommentRecord(found.record) : null;
  }

  addComment(comment: NewComment): void {
    addCommentRecord(this.ydoc, comment);
  }

  deleteComment(id: string): boolean {
    checkId(id);
    if (this.threads.has(id)) {
      this.ydoc.transact(() => this.threads.delete(id));
      return true;
    }
    const found = this.findRecord(id);
    if (!found) return false;
    this.ydoc.transact(() => found.thread.delete(found.index, 1));
    return true;
  }

  updateComment(id: string, changes: CommentChanges): boolean {
    checkId(id);
    if (changes.status !== undefined) checkStatus(changes.status, COMMENT_STATUSES);
    const found = this.findRecord(id);
    if (!found) return false;
    const body = changes.rootNode !== undefined ? toCommentBody(changes.rootNode) : undefined;
    const rec = found.record;
    this.ydoc.transact(() => {
      if (changes.parentId !== undefined) {
        if (changes.parentId === null) rec.delete(K.parentId);
        else rec.set(K.parentId, changes.parentId);
      }
      if (changes.timestamp !== undefined) rec.set(K.timestamp, changes.timestamp);
      if (changes.status !== undefined) rec.set(K.status, changes.status);
      if (changes.authorPublicID !== undefined) {
        if (changes.authorPublicID === null) rec.delete(K.authorPublicId);
        else rec.set(K.authorPublicId, changes.authorPublicID);
      }
      if (body) {
        let fragment = rec.get(K.content);
        if (!(fragment instanceof Y.XmlFragment)) {
          fragment = new Y.XmlFragment();
          rec.set(K.content, fragment);
        }
        writeCommentBody(fragment as Y.XmlFragment, body);
      }
    });
    return true;
  }

  getAllComments(): Map<string, ParsedComment> {
    const out = new Map<string, ParsedComment>();
    this.threads.forEach((thread) => {
      for (const record of thread.toArray()) {
        const parsed = parseCommentRecord(record);
        out.set(parsed.id, parsed);
      }
    });
    return out;
  }

  /** The root record of the thread keyed by `id`, else the record with that id in any thread. */
  private findRecord(id: string): { thread: CommentThread; index: number; record: CommentRecord } | null {
    const keyed = this.threads.get(id);
    if (keyed && keyed.length > 0) return { thread: keyed, index: 0, record: keyed.get(0) };
    return findRecordAnywhere(this.threads, id);
  }
}

function findRecordAnywhere(threads: Y.Map<CommentThread>, id: string): { thread: CommentThread; index: number; record: CommentRecord } | null {
  for (const thread of threads.values()) {
    const records = thread.toArray();
    const index = records.findIndex((r) => r.get(K.id) === id);
    if (index >= 0) return { thread, index, record: records[index] };
  }
  return null;
}

/** Writes one comment record in one shared-document transaction, after every check has passed. */
export function addCommentRecord(ydoc: Y.Doc, comment: NewComment): void {
  checkId(comment.id);
  checkStatus(comment.status, COMMENT_CREATION_STATUSES);
  const threads = getCommentThreads(ydoc);
  const parentId = comment.parentId ?? null;
  if (findRecordAnywhere(threads, comment.id) || (parentId === null && threads.has(comment.id))) {
    throw new Error(`Comment with id ${comment.id} already exists`);
  }
  const parentThread = parentId === null ? null : threads.get(parentId);
  if (parentId !== null && !parentThread) throw new Error(`Parent comment thread ${parentId} not found`);
  const body = toCommentBody(comment.rootNode);

  ydoc.transact(() => {
    const record: CommentRecord = new Y.Map<unknown>();
    record.set(K.id, comment.id);
    if (parentId !== null) record.set(K.parentId, parentId);
    record.set(K.timestamp, comment.timestamp);
    record.set(K.status, comment.status);
    if (comment.authorPublicID) record.set(K.authorPublicId, comment.authorPublicID);
    const fragment = new Y.XmlFragment();
    record.set(K.content, fragment);
    if (parentThread) {
      parentThread.push([record]);
    } else {
      const thread: CommentThread = new Y.Array<CommentRecord>();
      threads.set(comment.id, thread);
      thread.push([record]);
    }
    // The fragment must be part of the document before the binding fills it.
    writeCommentBody(fragment, body);
  });
}
