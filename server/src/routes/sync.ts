// Everything about document content: the HTTP exchange, the document websocket,
// the WebSocket test page's echo and the test-only agent edit.
import type { Router } from "../router.ts";
import { registerContentRoutes } from "./content.ts";
import { registerSyncAgentRoutes } from "./syncAgent.ts";
import { registerWsDocumentRoutes } from "./wsDocument.ts";
import { registerWsPingpongRoutes } from "./wsPingpong.ts";

export function registerSyncRoutes(router: Router): void {
  registerContentRoutes(router);
  registerWsDocumentRoutes(router);
  registerWsPingpongRoutes(router);
  registerSyncAgentRoutes(router);
}
