// Document records: list, create, read, update, delete. The permission of each
// call is checked against the record; a deleted document reads as absent.
import { requireUser, type User } from "../auth/sessions.ts";
import type { Database } from "../storage/database.ts";
import { HttpError, json } from "../http.ts";
import type { Ctx, Router } from "../router.ts";
import { VISIBILITIES, documentsVisibleTo, getDocumentRow, newPublicId, permissionsOf, toRecord, type DocumentRow, type Permission } from "./documentsStore.ts";
import { setDocumentRule } from "./syncAccess.ts";
import { recheckDocumentSockets } from "./wsDocument.ts";

/** The record and the caller, or 401/404/403 as the service answers them. */
export async function documentFor(ctx: Ctx, needed: Permission): Promise<{ row: DocumentRow; user: User }> {
  const user = await requireUser(ctx);
  const row = await getDocumentRow(ctx.db, ctx.params.publicID!);
  if (!row || row.is_deleted) throw new HttpError(404, "Document not found");
  if (!(await permissionsOf(ctx.db, row, user)).includes(needed)) throw new HttpError(403, "Access denied");
  return { row, user };
}

function isIsoTime(v: unknown): v is string {
  return typeof v === "string" && !Number.isNaN(Date.parse(v));
}

export function registerDocumentRoutes(router: Router): void {
  // Content sync follows the record's rights. Ids without a record stay open to any
  // signed-in user: the stand-in lets tools and tests sync scratch documents.
  setDocumentRule(async (db: Database, publicID, user) => {
    const row = await getDocumentRow(db, publicID);
    if (!row) return "ok";
    if (row.is_deleted) return "unknown";
    const rights = await permissionsOf(db, row, user);
    if (rights.includes("document::edit")) return "ok";
    return rights.includes("document::view") ? "read-only" : "forbidden";
  });

  router.get("/my/documents", async (ctx) => {
    const user = await requireUser(ctx);
    const rows = await documentsVisibleTo(ctx.db, user);
    return json(await Promise.all(rows.map((r) => toRecord(ctx.db, r, user))));
  });

  router.post("/document", async (ctx) => {
    const user = await requireUser(ctx);
    const now = new Date().toISOString();
    // A clash of random ids is astronomically rare; the insert itself is the check.
    let id: string;
    do {
      id = newPublicId();
    } while (
      (
        await ctx.db.run(
          `INSERT INTO documents (public_id, creator_id, title, emoji_icon, created_at, updated_at, updated_edited_at)
           VALUES (?, ?, 'Untitled', '📄', ?, ?, ?) ON CONFLICT (public_id) DO NOTHING`,
          [id, user.id, now, now, now],
        )
      ).changes === 0
    );
    return json(await toRecord(ctx.db, (await getDocumentRow(ctx.db, id))!, user));
  });

  router.get("/document/:publicID", async (ctx) => {
    const { row, user } = await documentFor(ctx, "document::view");
    return json(await toRecord(ctx.db, row, user));
  });

  router.put("/document/:publicID", async (ctx) => {
    const body = ((await ctx.json()) ?? {}) as Record<string, unknown>;
    if (typeof body !== "object" || Array.isArray(body)) throw new HttpError(400, "Expected a JSON object");
    const changesAccess = body.viewAccess !== undefined || body.editAccess !== undefined;
    const { row, user } = await documentFor(ctx, changesAccess ? "document::admin" : "document::edit");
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
    await ctx.db.run(
      `UPDATE documents SET title = ?, emoji_icon = ?, updated_edited_at = ?, view_access = ?, edit_access = ?,
       updated_at = ? WHERE public_id = ?`,
      [next.title, next.emoji_icon, next.updated_edited_at, next.view_access, next.edit_access, next.updated_at, row.public_id],
    );
    if (changesAccess) await recheckDocumentSockets(ctx.db, row.public_id);
    return json(await toRecord(ctx.db, (await getDocumentRow(ctx.db, row.public_id))!, user));
  });

  router.delete("/document/:publicID", async (ctx) => {
    const { row, user } = await documentFor(ctx, "document::admin");
    await ctx.db.run("UPDATE documents SET is_deleted = 1, updated_at = ? WHERE public_id = ?", [new Date().toISOString(), row.public_id]);
    await recheckDocumentSockets(ctx.db, row.public_id);
    return json(await toRecord(ctx.db, (await getDocumentRow(ctx.db, row.public_id))!, user));
  });
}
