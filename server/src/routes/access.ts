// Sharing: who besides the creator may view or edit a document.
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";
import { documentFor } from "./documents.ts";
import { recheckDocumentSockets } from "./wsDocument.ts";

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const ACCESS_TYPES = ["view", "edit"];

function emailsOf(body: unknown): string[] {
  const emails = (body as { emails?: unknown } | undefined)?.emails;
  if (!Array.isArray(emails) || emails.length === 0 || !emails.every((e) => typeof e === "string" && EMAIL.test(e))) {
    throw new HttpError(400, "emails must be a non-empty list of e-mail addresses");
  }
  return emails.map((e: string) => e.trim().toLowerCase());
}

export function registerAccessRoutes(router: Router): void {
  router.get("/document/:publicID/user-document-access", async (ctx) => {
    const { row } = await documentFor(ctx, "document::view");
    const users = await ctx.db.all<{ email: string; access_type: string; first_name: string | null; last_name: string | null; picture_url: string | null }>(
      `SELECT document_access.email, document_access.access_type, users.first_name, users.last_name, users.picture_url
       FROM document_access LEFT JOIN users ON lower(users.email) = document_access.email
       WHERE document_access.public_id = ? ORDER BY document_access.email`,
      [row.public_id],
    );
    return json({
      users: users.map((u) => ({
        email: u.email,
        firstName: u.first_name ?? "",
        lastName: u.last_name ?? "",
        profilePictureUrl: u.picture_url ?? "",
        accessType: u.access_type,
      })),
    });
  });

  router.post("/document/:publicID/user-document-access", async (ctx) => {
    const { row } = await documentFor(ctx, "document::admin");
    const body = await ctx.json();
    const emails = emailsOf(body);
    const accessType = (body as { accessType?: unknown }).accessType;
    if (typeof accessType !== "string" || !ACCESS_TYPES.includes(accessType)) {
      throw new HttpError(400, `accessType must be one of ${ACCESS_TYPES.join(", ")}`);
    }
    await ctx.db.transaction(async (tx) => {
      for (const e of emails) {
        await tx.run(
          `INSERT INTO document_access (public_id, email, access_type) VALUES (?, ?, ?)
           ON CONFLICT (public_id, email) DO UPDATE SET access_type = excluded.access_type`,
          [row.public_id, e, accessType],
        );
      }
    });
    await recheckDocumentSockets(ctx.db, row.public_id); // "view" may replace "edit"
    return json({ success: true });
  });

  router.delete("/document/:publicID/user-document-access", async (ctx) => {
    const { row } = await documentFor(ctx, "document::admin");
    const emails = emailsOf(await ctx.json());
    await ctx.db.transaction(async (tx) => {
      for (const e of emails) await tx.run("DELETE FROM document_access WHERE public_id = ? AND email = ?", [row.public_id, e]);
    });
    await recheckDocumentSockets(ctx.db, row.public_id);
    return json({ success: true });
  });
}
