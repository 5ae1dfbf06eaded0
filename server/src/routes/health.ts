// Liveness for load balancers and people: the version that runs and whether its
// database answers; and the figures for a Prometheus scraper.
import { readFileSync } from "node:fs";
import { json } from "../http.ts";
import { log } from "../logger.ts";
import { metricsText } from "../metrics.ts";
import type { Router } from "../router.ts";

export const VERSION: string = JSON.parse(readFileSync(new URL("../../package.json", import.meta.url), "utf8")).version;

export function registerHealthRoutes(router: Router): void {
  router.get("/health", async (ctx) => {
    let database = "ok";
    try {
      await ctx.db.get("SELECT 1");
    } catch (err) {
      log.error("database unreachable", { error: err });
      database = "unreachable";
    }
    const healthy = database === "ok";
    return json({ status: healthy ? "healthy" : "unhealthy", version: VERSION, database }, healthy ? 200 : 503);
  });

  router.get("/metrics", () => ({
    status: 200,
    headers: { "content-type": "text/plain; version=0.0.4; charset=utf-8" },
    body: metricsText(),
  }));
}
