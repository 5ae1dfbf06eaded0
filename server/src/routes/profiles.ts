// Public profiles of users by public id (names and pictures for comments).
import { requireUser } from "../auth/sessions.ts";
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";

const MAX_IDS = 100;

export function registerProfileRoutes(router: Router): void {
  router.get("/user/public-profile", async (ctx) => {
    await requireUser(ctx);
    const ids = (ctx.query.get("publicIds") ?? "")
      .split(",")
      .map((s) => s.trim())
      .filter((s) => s !== "" && s !== "null");
    if (ids.length > MAX_IDS) throw new HttpError(400, `At most ${MAX_IDS} ids`);
    if (ids.length === 0) return json([]);
    const rows = await ctx.db.all<{ public_id: string; first_name: string; last_name: string; picture_url: string }>(
      `SELECT public_id, first_name, last_name, picture_url FROM users WHERE public_id IN (${ids.map(() => "?").join(",")})`,
      ids,
    );
    return json(rows.map((r) => ({ publicID: r.public_id, firstName: r.first_name, lastName: r.last_name, profilePictureUrl: r.picture_url })));
  });
}
