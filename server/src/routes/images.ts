// Image storage of the stand-in. An editor asks for a presigned address; the address
// carries an HMAC of the path and its expiry, so only that PUT is accepted without a
// session. The same path, without the query, serves the image publicly.
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";
import { HttpError, json, readBody } from "../http.ts";
import { sniffImageType } from "../imageType.ts";
import type { Router } from "../router.ts";
import type { Migration } from "../storage/database.ts";
import { documentFor } from "./documents.ts";

const UPLOAD_VALID_MS = 15 * 60 * 1000;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const IMAGE_TYPE = /^image\/(png|jpeg|gif|webp)$/;

// A fresh key per process: presigned addresses do not outlive the stand-in.
const signingKey = randomBytes(32);

function sign(path: string, contentType: string, expires: number): string {
  return createHmac("sha256", signingKey).update(`${path}\n${contentType}\n${expires}`).digest("base64url");
}

function validSignature(given: string, expected: string): boolean {
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

const imagesTable = (blob: string) => `CREATE TABLE IF NOT EXISTS images (
  public_id TEXT NOT NULL,
  image_key TEXT NOT NULL,
  content_type TEXT NOT NULL,
  data ${blob} NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (public_id, image_key)
)`;

export const imageMigrations: Migration[] = [{ area: "images", version: 1, sqlite: imagesTable("BLOB"), postgres: imagesTable("BYTEA") }];

export function registerImageRoutes(router: Router): void {
  router.post("/document/:publicID/image/presigned-upload", async (ctx) => {
    const { row } = await documentFor(ctx, "document::edit");
    const body = ((await ctx.json()) ?? {}) as { key?: unknown; contentType?: unknown };
    if (typeof body.key !== "string" || !UUID.test(body.key)) throw new HttpError(400, "key must be a lower-case UUID");
    if (typeof body.contentType !== "string" || !IMAGE_TYPE.test(body.contentType)) {
      throw new HttpError(400, "contentType must be image/png, image/jpeg, image/gif or image/webp");
    }
    const path = `/images/${row.public_id}/${body.key}`;
    const expires = Date.now() + UPLOAD_VALID_MS;
    const signature = sign(path, body.contentType, expires);
    const q = new URLSearchParams({ expires: String(expires), contentType: body.contentType, signature });
    return json({ url: `${ctx.config.baseUrl}${path}?${q}` });
  });

  router.put("/images/:publicID/:key", async (ctx) => {
    const path = `/images/${ctx.params.publicID}/${ctx.params.key}`;
    const expires = Number(ctx.query.get("expires"));
    const contentType = ctx.query.get("contentType") ?? "";
    const signature = ctx.query.get("signature") ?? "";
    if (!Number.isFinite(expires) || !validSignature(signature, sign(path, contentType, expires))) {
      throw new HttpError(403, "Invalid upload signature");
    }
    if (expires < Date.now()) throw new HttpError(403, "Upload address expired");
    const sent = String(ctx.req.headers["content-type"] ?? "")
      .split(";")[0]!
      .trim()
      .toLowerCase();
    if (sent !== contentType) throw new HttpError(400, `Content-Type must be ${contentType}`);
    const limit = ctx.config.maxImageBytes;
    if (Number(ctx.req.headers["content-length"] ?? 0) > limit) throw new HttpError(413, `Image is larger than ${limit} bytes`);
    const data = await readBody(ctx.req, limit).catch((e: unknown) => {
      throw e instanceof HttpError && e.status === 413 ? new HttpError(413, `Image is larger than ${limit} bytes`) : e;
    });
    if (data.length === 0) throw new HttpError(400, "Image is empty");
    if (sniffImageType(data) !== contentType) throw new HttpError(415, `The file is not a ${contentType} image`);
    await ctx.db.run(
      `INSERT INTO images (public_id, image_key, content_type, data, created_at) VALUES (?, ?, ?, ?, ?)
       ON CONFLICT (public_id, image_key) DO UPDATE
       SET content_type = excluded.content_type, data = excluded.data, created_at = excluded.created_at`,
      [ctx.params.publicID!, ctx.params.key!, contentType, data, new Date().toISOString()],
    );
    return { status: 200, body: null };
  });

  router.get("/images/:publicID/:key", async (ctx) => {
    const row = await ctx.db.get<{ content_type: string; data: Buffer }>("SELECT content_type, data FROM images WHERE public_id = ? AND image_key = ?", [
      ctx.params.publicID!,
      ctx.params.key!,
    ]);
    if (!row) throw new HttpError(404, "Image not found");
    return {
      status: 200,
      headers: { "content-type": row.content_type, "cache-control": "public, max-age=31536000, immutable", "x-content-type-options": "nosniff" },
      body: row.data,
    };
  });
}
