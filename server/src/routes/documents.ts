// Document records: list, create, read, update, delete. The permission of each
// call is checked against the record; a deleted document reads as absent.
import { requireUser, type User } from "../auth/sessions.ts";
import type { Db } from "../db.ts";
import { HttpError, json } from "../http.ts";
import type { Ctx, Router } from "../router.ts";
import {
  VISIBILITIES,
  documentsVisibleTo,
  ensureDocumentSchema,
  getDocumentRow,
  newPublicId,
  permissionsOf,
  toRecord,
  type DocumentRow,
  type Permission,
} from "./documents-store.ts";
import { setDocumentRule } from "./sync-access.ts";
import { recheckDocumentSockets } from "./ws-document.ts";

/** The record and the caller, or 401/404/403 as the service answers them. */
export function documentFor(ctx: Ctx, needed: Permission): { row: DocumentRow; user: User } {
  const user = requireUser(ctx);
  const row = getDocumentRow(ctx.db, ctx.params.publicID!);
  if (!row || row.is_deleted) throw new HttpError(404, "Document not found");
  if (!permissionsOf(ctx.db, row, user).includes(needed)) throw new HttpError(403, "Access denied");
  return { row, user };
}

function isIsoTime(v: unknown): v is string {
  return typeof v === "string" && !Number.isNaN(Date.parse(v));
}

export function registerDocumentRoutes(router: Router): void {
  ensureDocumentSchema(router.db);
  // Content sync follows the record's rights. Ids without a record stay open to any
  // signed-in user: the stand-in lets tools and tests sync scratch documents.
  setDocumentRule((db: Db, publicID, user) => {
    const row = getDocumentRow(db, publicID);
    if (!row) return "ok";
    if (row.is_deleted) return "unknown";
    const rights = permissionsOf(db, row, user);
    if (rights.includes("document::edit")) return "ok";
    return rights.includes("document::view") ? "read-only" : "forbidden";
  });

  router.get("/my/documents", (ctx) => {
    const user = requireUser(ctx);
    return json(documentsVisibleTo(ctx.db, user).map((r) => toRecord(ctx.db, r, user)));
  });

  router.post("/document", (ctx) => {
    const user = requireUser(ctx);
    const now = new Date().toISOString();
    let id = newPublicId();
    while (getDocumentRow(ctx.db, id)) id = newPublicId();
    ctx.db
      .prepare(
        `INSERT INTO documents (public_id, creator_id, title, emoji_icon, created_at, updated_at, updated_edited_at)
         VALUES (?, ?, 'Untitled', '📄', ?, ?, ?)`,
      )
      .run(id, user.id, now, now, now);
    return json(toRecord(ctx.db, getDocumentRow(ctx.db, id)!, user));
  });

  router.get("/document/:publicID", (ctx) => {
    const { row, user } = documentFor(ctx, "document::view");
    return json(toRecord(ctx.db, row, user));
  });

  router.put("/document/:publicID", async (ctx) => {
    const body = ((await ctx.json()) ?? {}) as Record<string, unknown>;
    if (typeof body !== "object" || Array.isArray(body)) throw new HttpError(400, "Expected a JSON object");
    const changesAccess = body.viewAccess !== undefined || body.editAccess !== undefined;
    const { row, user } = documentFor(ctx, changesAccess ? "document::admin" : "document::edit");
    const next = { ...row };
    if (body.title !== undefined) {
      if (typeof body.title !== "string") throw new HttpError(400, "title must be a text");
      next.title = body.title;
    }
    if (body.emojiIcon !== undefined) {
      if (typeof body.emojiIcon !== "string") throw new HttpError(400, "emojiIcon must be a text");
      next.emoji_icon = body.emojiIcon;
    }
    if (body.updatedEditedAt !== undefined) {
      if (!isIsoTime(body.updatedEditedAt)) throw new HttpError(400, "updatedEditedAt must be an ISO 8601 time");
      next.updated_edited_at = body.updatedEditedAt;
    }
    for (const key of ["viewAccess", "editAccess"] as const) {
      const v = body[key];
      if (v === undefined) continue;
      if (!VISIBILITIES.includes(v as never)) throw new HttpError(400, `${key} must be one of ${VISIBILITIES.join(", ")}`);
      if (key === "viewAccess") next.view_access = v as string;
      else next.edit_access = v as string;
    }
    next.updated_at = new Date().toISOString();
    ctx.db
      .prepare(
        `UPDATE documents SET title = ?, emoji_icon = ?, updated_edited_at = ?, view_access = ?, edit_access = ?,
         updated_at = ? WHERE public_id = ?`,
      )
      .run(next.title, next.emoji_icon, next.updated_edited_at, next.view_access, next.edit_access, next.updated_at, row.public_id);
    if (changesAccess) recheckDocumentSockets(ctx.db, row.public_id);
    return json(toRecord(ctx.db, getDocumentRow(ctx.db, row.public_id)!, user));
  });

  router.delete("/document/:publicID", (ctx) => {
    const { row, user } = documentFor(ctx, "document::admin");
    ctx.db.prepare("UPDATE documents SET is_deleted = 1, updated_at = ? WHERE public_id = ?").run(new Date().toISOString(), row.public_id);
    recheckDocumentSockets(ctx.db, row.public_id);
    return json(toRecord(ctx.db, getDocumentRow(ctx.db, row.public_id)!, user));
  });
}
