// Cloud document records of the stand-in: who created them, who they are shared
// with, and what the signed-in user may do with each.
import { randomInt } from "node:crypto";
import type { User } from "../auth/sessions.ts";
import type { Database, Migration } from "../storage/database.ts";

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

export const documentMigrations: Migration[] = [
  {
    area: "documents",
    version: 1,
    sqlite: `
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
      );`,
    // Byte order ("C") for the texts lists are sorted by, as SQLite sorts them.
    postgres: `
      CREATE TABLE documents (
        public_id TEXT PRIMARY KEY,
        creator_id BIGINT NOT NULL REFERENCES users(id),
        title TEXT NOT NULL,
        emoji_icon TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT COLLATE "C" NOT NULL,
        updated_edited_at TEXT NOT NULL,
        version INTEGER NOT NULL DEFAULT 1,
        is_deleted INTEGER NOT NULL DEFAULT 0,
        view_access TEXT NOT NULL DEFAULT 'private',
        edit_access TEXT NOT NULL DEFAULT 'private'
      );
      CREATE INDEX documents_by_creator ON documents (creator_id);
      CREATE TABLE document_access (
        public_id TEXT NOT NULL REFERENCES documents(public_id),
        email TEXT COLLATE "C" NOT NULL,
        access_type TEXT NOT NULL,
        PRIMARY KEY (public_id, email)
      );
      CREATE INDEX document_access_by_email ON document_access (email);`,
  },
];

export async function getDocumentRow(db: Database, publicID: string): Promise<DocumentRow | undefined> {
  return db.get<DocumentRow>(
    `SELECT documents.*, users.public_id AS creator_public_id FROM documents
     JOIN users ON users.id = documents.creator_id WHERE documents.public_id = ?`,
    [publicID],
  );
}

export async function permissionsOf(db: Database, row: DocumentRow, user: User): Promise<Permission[]> {
  if (row.creator_id === user.id) return ["document::admin", "document::edit", "document::view"];
  const grant = await db.get<{ access_type: AccessType }>("SELECT access_type FROM document_access WHERE public_id = ? AND email = ?", [
    row.public_id,
    user.email.toLowerCase(),
  ]);
  const out = new Set<Permission>();
  if (grant?.access_type === "edit" || row.edit_access === "anyone_with_link") out.add("document::edit");
  if (out.size > 0 || grant || row.view_access === "anyone_with_link") out.add("document::view");
  return [...out];
}

export async function toRecord(db: Database, row: DocumentRow, user: User) {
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
    permissions: await permissionsOf(db, row, user),
  };
}

/** Documents the user created or was given access to, newest change first. */
export async function documentsVisibleTo(db: Database, user: User): Promise<DocumentRow[]> {
  return db.all<DocumentRow>(
    `SELECT documents.*, users.public_id AS creator_public_id FROM documents
     JOIN users ON users.id = documents.creator_id
     WHERE documents.is_deleted = 0 AND (documents.creator_id = ?
       OR documents.public_id IN (SELECT public_id FROM document_access WHERE email = ?))
     ORDER BY documents.updated_at DESC`,
    [user.id, user.email.toLowerCase()],
  );
}
