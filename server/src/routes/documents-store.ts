// Cloud document records of the stand-in: who created them, who they are shared
// with, and what the signed-in user may do with each.
import { randomInt } from "node:crypto";
import type { User } from "../auth/sessions.ts";
import { ensureAuthSchema } from "../auth/sessions.ts";
import type { Db } from "../db.ts";

export type Permission = "document::admin" | "document::edit" | "document::view";
export type AccessType = "view" | "edit";
export const VISIBILITIES = ["private", "anyone_with_link"] as const;

const ID_ALPHABET = "123456789abcdefghijklmnpqrstuvwxyz";

export function newPublicId(): string {
  let id = "";
  for (let i = 0; i < 13; i++) id += ID_ALPHABET[randomInt(ID_ALPHABET.length)];
  return id;
}

export interface DocumentRow {
  public_id: string;
  creator_id: number;
  creator_public_id: string;
  title: string;
  emoji_icon: string;
  created_at: string;
  updated_at: string;
  updated_edited_at: string;
  version: number;
  is_deleted: number;
  view_access: string;
  edit_access: string;
}

const initialised = new WeakSet<Db>();

export function ensureDocumentSchema(db: Db): void {
  if (initialised.has(db)) return;
  ensureAuthSchema(db);
  db.exec(`
    CREATE TABLE IF NOT EXISTS documents (
      public_id TEXT PRIMARY KEY,
      creator_id INTEGER NOT NULL REFERENCES users(id),
      title TEXT NOT NULL,
      emoji_icon TEXT NOT NULL DEFAULT '',
      created_at TEXT NOT NULL,
      updated_at TEXT NOT NULL,
      updated_edited_at TEXT NOT NULL,
      version INTEGER NOT NULL DEFAULT 1,
      is_deleted INTEGER NOT NULL DEFAULT 0,
      view_access TEXT NOT NULL DEFAULT 'private',
      edit_access TEXT NOT NULL DEFAULT 'private'
    );
    CREATE TABLE IF NOT EXISTS document_access (
      public_id TEXT NOT NULL REFERENCES documents(public_id),
      email TEXT NOT NULL,
      access_type TEXT NOT NULL,
      PRIMARY KEY (public_id, email)
    );`);
  initialised.add(db);
}

export function getDocumentRow(db: Db, publicID: string): DocumentRow | undefined {
  ensureDocumentSchema(db);
  return db
    .prepare(
      `SELECT documents.*, users.public_id AS creator_public_id FROM documents
       JOIN users ON users.id = documents.creator_id WHERE documents.public_id = ?`,
    )
    .get(publicID) as DocumentRow | undefined;
}

export function permissionsOf(db: Db, row: DocumentRow, user: User): Permission[] {
  if (row.creator_id === user.id) return ["document::admin", "document::edit", "document::view"];
  const grant = db
    .prepare("SELECT access_type FROM document_access WHERE public_id = ? AND email = ?")
    .get(row.public_id, user.email.toLowerCase()) as { access_type: AccessType } | undefined;
  const out = new Set<Permission>();
  if (grant?.access_type === "edit" || row.edit_access === "anyone_with_link") out.add("document::edit");
  if (out.size > 0 || grant || row.view_access === "anyone_with_link") out.add("document::view");
  return [...out];
}

export function toRecord(db: Db, row: DocumentRow, user: User) {
  return {
    publicID: row.public_id,
    title: row.title,
    emojiIcon: row.emoji_icon,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
    updatedEditedAt: row.updated_edited_at,
    version: row.version,
    creatorId: row.creator_public_id,
    isDeleted: row.is_deleted === 1,
    viewAccess: row.view_access,
    editAccess: row.edit_access,
    permissions: permissionsOf(db, row, user),
  };
}

/** Documents the user created or was given access to, newest change first. */
export function documentsVisibleTo(db: Db, user: User): DocumentRow[] {
  ensureDocumentSchema(db);
  return db
    .prepare(
      `SELECT documents.*, users.public_id AS creator_public_id FROM documents
       JOIN users ON users.id = documents.creator_id
       WHERE documents.is_deleted = 0 AND (documents.creator_id = ?
         OR documents.public_id IN (SELECT public_id FROM document_access WHERE email = ?))
       ORDER BY documents.updated_at DESC`,
    )
    .all(user.id, user.email.toLowerCase()) as DocumentRow[];
}
