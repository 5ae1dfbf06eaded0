// The opening exchange over HTTP: a document's full CRDT state, its state
// vector, and the two-way "state-update" merge.
import { HttpError, json } from "../http.ts";
import { updateReceived } from "../metrics.ts";
import type { Ctx, Router } from "../router.ts";
import { credentialsOf, documentAccess } from "./syncAccess.ts";
import { syncHub } from "./syncHub.ts";
import * as Y from "yjs";
import { MalformedUpdate, seedEmptyDocument } from "../yjsStore.ts";

const BASE64_STANDARD = /^[A-Za-z0-9+/]*={0,2}$/;
const BASE64_URL = /^[A-Za-z0-9_-]*={0,2}$/;

/** Accepts the standard and the URL-safe alphabet; rejects anything else. */
export function decodeBase64Field(value: unknown, name: string): Uint8Array {
  if (value === undefined || value === null || value === "") return new Uint8Array();
  if (typeof value !== "string") throw new HttpError(400, `${name} must be a Base64 text`);
  const text = value.replace(/\s+/g, "");
  if (!BASE64_STANDARD.test(text) && !BASE64_URL.test(text)) throw new HttpError(400, `${name} is not valid Base64`);
  return new Uint8Array(Buffer.from(text.replace(/-/g, "+").replace(/_/g, "/"), "base64"));
}

const b64 = (bytes: Uint8Array) => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString("base64");

async function authorize(ctx: Ctx): Promise<{ publicID: string; canEdit: boolean }> {
  const publicID = ctx.params.publicID!;
  const access = await documentAccess(ctx.db, publicID, credentialsOf(ctx.req, ctx.url));
  if (access === "unauthenticated") throw new HttpError(401, "Not signed in");
  if (access === "unknown") throw new HttpError(404, "Document not found");
  if (access === "forbidden") throw new HttpError(403, "Access denied");
  return { publicID, canEdit: access === "ok" };
}

/** The store of a document the service knows, seeded when it has no state yet. */
async function storeFor(ctx: Ctx, publicID: string) {
  const hub = syncHub(ctx.db);
  await hub.store.seedIfEmpty(publicID, seedEmptyDocument);
  return hub.store;
}

export function registerContentRoutes(router: Router): void {
  router.get("/document/:publicID/current-content", async (ctx) => {
    const { publicID } = await authorize(ctx);
    const store = await storeFor(ctx, publicID);
    const doc = await store.getDoc(publicID);
    // Both from the same moment: nothing may merge between the content and its vector.
    return json({ contentAsBase64: b64(Y.encodeStateAsUpdate(doc)), stateVectorAsBase64: b64(Y.encodeStateVector(doc)) });
  });

  router.get("/document/:publicID/current-state-vector", async (ctx) => {
    const { publicID } = await authorize(ctx);
    return json({ stateVectorAsBase64: b64(await (await storeFor(ctx, publicID)).stateVector(publicID)) });
  });

  router.post("/document/:publicID/state-update", async (ctx) => {
    const { publicID, canEdit } = await authorize(ctx);
    const body = (await ctx.json()) as Record<string, unknown> | undefined;
    if (!body || typeof body !== "object") throw new HttpError(400, "Expected {stateVectorAsBase64, updateAsBase64}");
    const clientVector = decodeBase64Field(body.stateVectorAsBase64, "stateVectorAsBase64");
    const update = decodeBase64Field(body.updateAsBase64, "updateAsBase64");
    const store = await storeFor(ctx, publicID);
    // A reader's own changes are not merged; it still gets what it lacks, so
    // the exchange works for viewers too.
    if (canEdit) {
      try {
        await store.applyUpdate(publicID, update, "http");
        updateReceived();
      } catch (err) {
        if (err instanceof MalformedUpdate) throw new HttpError(400, "updateAsBase64 is not a valid update");
        throw err;
      }
    }
    const doc = await store.getDoc(publicID);
    let missing: Uint8Array;
    try {
      missing = clientVector.length > 0 ? Y.encodeStateAsUpdate(doc, clientVector) : Y.encodeStateAsUpdate(doc);
    } catch {
      throw new HttpError(400, "stateVectorAsBase64 is not a valid state vector");
    }
    return json({ stateVectorAsBase64: b64(Y.encodeStateVector(doc)), updateAsBase64: b64(missing) });
  });
}
