import { json } from "../http.ts";
import type { Router } from "../router.ts";

export function registerHealthRoutes(router: Router): void {
  router.get("/health", () => json({ status: "healthy", version: "devservice" }));
}
