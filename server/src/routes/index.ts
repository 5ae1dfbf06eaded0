// Every area of the service registers its routes here, one module per area.
import type { Router } from "../router.ts";
import { registerAccessRoutes } from "./access.ts";
import { registerAuthRoutes } from "./auth.ts";
import { registerDocumentRoutes } from "./documents.ts";
import { registerHealthRoutes } from "./health.ts";
import { registerImageRoutes } from "./images.ts";
import { registerLogRoutes } from "./log.ts";
import { registerProfileRoutes } from "./profiles.ts";
import { registerSearchRoutes } from "./search.ts";
import { registerSpellcheckRoutes } from "./spellcheck.ts";
import { registerSyncRoutes } from "./sync.ts";

export function registerRoutes(router: Router): void {
  registerHealthRoutes(router);
  registerAuthRoutes(router);
  registerLogRoutes(router);
  registerSyncRoutes(router);
  registerDocumentRoutes(router);
  registerImageRoutes(router);
  registerAccessRoutes(router);
  registerProfileRoutes(router);
  registerSpellcheckRoutes(router);
  registerSearchRoutes(router);
}
