// Test-only: an edit "made by an agent on the service". It reaches connected
// clients as a type 5 message carrying the user on whose behalf the agent
// acted. Registered only when DEVSERVICE_TEST_HOOKS=1.
import * as Y from "yjs";
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";
import { syncHub } from "./sync-hub.ts";

/** Appends one paragraph holding `text` to the document, as the agent of `userPublicID`. */
export function applyAgentEdit(db: Parameters<typeof syncHub>[0], publicID: string, userPublicID: string, text: string) {
  return syncHub(db).store.change(publicID, { agentUserPublicID: userPublicID }, (doc) => {
    const paragraph = new Y.XmlElement("paragraph");
    paragraph.insert(0, [new Y.XmlText(text)]);
    const fragment = doc.getXmlFragment("prosemirror");
    fragment.insert(fragment.length, [paragraph]);
  });
}

export function registerSyncAgentRoutes(router: Router): void {
  if (process.env.DEVSERVICE_TEST_HOOKS !== "1") return;
  router.post("/test/document/:publicID/agent-edit", async (ctx) => {
    const body = (await ctx.json()) as { userPublicID?: unknown; text?: unknown } | undefined;
    if (typeof body?.userPublicID !== "string" || typeof body?.text !== "string") {
      throw new HttpError(400, "Expected {userPublicID, text}");
    }
    applyAgentEdit(ctx.db, ctx.params.publicID!, body.userPublicID, body.text);
    return json({ ok: true });
  });
}
