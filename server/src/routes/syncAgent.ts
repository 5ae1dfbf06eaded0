// Dev-only: an edit "made by an agent on the service" on behalf of the signed-in
// user. It reaches connected clients as a type 5 message carrying that user's
// public id, which is how the editor tells agent edits apart.
import { monitorEventLoopDelay, type IntervalHistogram } from "node:perf_hooks";
import * as Y from "yjs";
import { requireUser } from "../auth/sessions.ts";
import type { Database } from "../storage/database.ts";
import { HttpError, json } from "../http.ts";
import type { Router } from "../router.ts";
import { documentAccess, credentialsOf } from "./syncAccess.ts";
import { syncHub } from "./syncHub.ts";

/** Appends one paragraph holding `text` to the document, as the agent of `userPublicID`. */
export function applyAgentEdit(db: Database, publicID: string, userPublicID: string, text: string): Promise<Uint8Array> {
  return syncHub(db).store.change(publicID, { agentUserPublicID: userPublicID }, (doc) => {
    const paragraph = new Y.XmlElement("paragraph");
    paragraph.insert(0, [new Y.XmlText(text)]);
    const fragment = doc.getXmlFragment("prosemirror");
    fragment.insert(fragment.length, [paragraph]);
  });
}

// Started by the first question, so a service nobody measures pays nothing for it.
let loopDelay: IntervalHistogram | null = null;

export function registerSyncAgentRoutes(router: Router): void {
  // Dev-only: how long other instances' news took to arrive here, and how long the
  // event loop was held up meanwhile (what delays delivery besides the engine).
  router.get("/dev/fanout-latency", (ctx) => {
    const fanout = syncHub(ctx.db).fanout;
    if (!loopDelay) (loopDelay = monitorEventLoopDelay({ resolution: 10 })).enable();
    const ms = (ns: number) => (Number.isFinite(ns) ? ns / 1e6 : 0);
    return json({
      engine: fanout?.engine ?? null,
      ...(fanout?.latency.summary() ?? {}),
      eventLoopDelay: { p50: ms(loopDelay.percentile(50)), p99: ms(loopDelay.percentile(99)), max: ms(loopDelay.max) },
    });
  });

  router.post("/dev/document/:publicID/agent-edit", async (ctx) => {
    const user = await requireUser(ctx);
    const publicID = ctx.params.publicID!;
    if ((await documentAccess(ctx.db, publicID, credentialsOf(ctx.req, ctx.url))) !== "ok") {
      throw new HttpError(403, "Access denied");
    }
    const body = (await ctx.json()) as { text?: unknown } | undefined;
    if (typeof body?.text !== "string") throw new HttpError(400, "Expected {text}");
    await applyAgentEdit(ctx.db, publicID, user.publicID, body.text);
    return json({ ok: true });
  });
}
