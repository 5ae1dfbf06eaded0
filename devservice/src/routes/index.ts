// Every area of the service registers its routes here, one module per area.
import type { Router } from "../router.ts";
import { registerAuthRoutes } from "./auth.ts";
import { registerHealthRoutes } from "./health.ts";
import { registerLogRoutes } from "./log.ts";
import { registerSyncRoutes } from "./sync.ts";

export function registerRoutes(router: Router): void {
  registerHealthRoutes(router);
  registerAuthRoutes(router);
  registerLogRoutes(router);
  registerSyncRoutes(router);
}
