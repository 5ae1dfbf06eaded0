// Everything about document content: the HTTP exchange, the document websocket,
// the WebSocket test page's echo and the test-only agent edit.
import type { Router } from "../router.ts";
import { registerContentRoutes } from "./content.ts";
import { registerSyncAgentRoutes } from "./sync-agent.ts";
import { registerWsDocumentRoutes } from "./ws-document.ts";
import { registerWsPingpongRoutes } from "./ws-pingpong.ts";

export function registerSyncRoutes(router: Router): void {
  registerContentRoutes(router);
  registerWsDocumentRoutes(router);
  registerWsPingpongRoutes(router);
  registerSyncAgentRoutes(router);
}
